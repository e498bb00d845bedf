# Writes the five global API scripts as raw string literals, in install order,
# and the bridge's relay.
set(order internals.js notification.js process.js shell.js updater.js)
set(body "#include \"shell/scripts/global_scripts.hpp\"\n\nnamespace torvane::shell {\n\nnamespace {\n")
set(i 0)
foreach(name ${order})
  file(READ ${DIR}/${name} content)
  string(APPEND body "constexpr std::string_view kScript${i} = R\"TORVANE_JS(${content})TORVANE_JS\";\n")
  math(EXPR i "${i} + 1")
endforeach()
file(READ ${DIR}/bridge_relay.js relay)
string(APPEND body "constexpr std::string_view kRelay = R\"TORVANE_JS(${relay})TORVANE_JS\";\n")
string(APPEND body "}  // namespace\n\nconst std::vector<std::string_view>& global_api_scripts() {\n"
  "  static const std::vector<std::string_view> scripts{kScript0, kScript1, kScript2, kScript3, kScript4};\n"
  "  return scripts;\n}\n\nstd::string_view bridge_relay_script() { return kRelay; }\n\n"
  "}  // namespace torvane::shell\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
