// The path set: text operations on paths and the user's known folders.
#include <filesystem>

#include "platform/home.hpp"
#include "shell/plugins.hpp"

namespace torvane::shell {

namespace fs = std::filesystem;

namespace {

// Gives the path commands one shared error for a path that is absent or not a string.
Result<std::string> path_arg(const Invoke& call) {
  auto p = arg_string(call, "path");
  if (!p) return err("missing path");
  return *p;
}

// Known folders by the names the page's path API uses.
std::optional<fs::path> known_folder(App& app, const std::string& name) {
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  // A variable that is set but empty counts as unset and gives the fallback.
  auto env_or = [&](const char* var, fs::path fallback) {
    const char* v = std::getenv(var);
    return v && *v ? fs::path(v) : fallback;
  };
  const auto& id = app.context().config.identifier;
  fs::path data = env_or("XDG_DATA_HOME", *home / ".local/share");
  fs::path config = env_or("XDG_CONFIG_HOME", *home / ".config");
  fs::path cache = env_or("XDG_CACHE_HOME", *home / ".cache");
  if (name == "Home") return *home;
  if (name == "Data" || name == "LocalData") return data;
  if (name == "Config") return config;
  if (name == "Cache") return cache;
  // The App folders are the user's folders plus the program's identifier, so programs sharing a
  // data folder stay apart.
  if (name == "AppData" || name == "AppLocalData") return data / id;
  if (name == "AppConfig") return config / id;
  if (name == "AppCache") return cache / id;
  if (name == "AppLog") return data / id / "logs";
  if (name == "Temp") return fs::temp_directory_path();
  if (name == "Desktop") return *home / "Desktop";
  if (name == "Document") return *home / "Documents";
  if (name == "Download") return *home / "Downloads";
  if (name == "Picture") return *home / "Pictures";
  return std::nullopt;
}

}  // namespace

std::unique_ptr<PluginSet> make_path_plugin() {
  auto p = std::make_unique<TablePlugin>("path");
  p->add("basename", [](App&, Invoke& call) -> Result<json> {
    auto path = path_arg(call);
    if (!path) return err(path.error());
    auto name = fs::path(*path).filename().string();
    // The extension is compared as given, dot included: "a.txt" with ".txt" gives "a", with "txt"
    // it gives "a.". A name that equals the extension is kept whole, so ".txt" does not become
    // empty.
    if (auto ext = arg_string(call, "ext"); ext && name.size() > ext->size() &&
                                           name.compare(name.size() - ext->size(), ext->size(), *ext) == 0)
      name.resize(name.size() - ext->size());
    return json(name);
  });
  p->add("dirname", [](App&, Invoke& call) -> Result<json> {
    auto path = path_arg(call);
    if (!path) return err(path.error());
    auto parent = fs::path(*path).parent_path();
    // A bare name such as "a.txt" has no parent and fails; "/" is its own parent and succeeds.
    if (parent.empty()) return err("Path does not have a parent");
    return json(parent.string());
  });
  p->add("extname", [](App&, Invoke& call) -> Result<json> {
    auto path = path_arg(call);
    if (!path) return err(path.error());
    // Takes the last extension: "a.tar.gz" gives "gz". A leading dot does not start one, so
    // ".profile" ends in the error below.
    auto ext = fs::path(*path).extension().string();
    if (ext.empty()) return err("Path does not have an extension");
    // Drops the dot. For "a." the extension is the dot alone, and the answer is an empty string.
    return json(ext.substr(1));
  });
  p->add("is_absolute", [](App&, Invoke& call) -> Result<json> {
    auto path = path_arg(call);
    if (!path) return err(path.error());
    return json(fs::path(*path).is_absolute());
  });
  p->add("normalize", [](App&, Invoke& call) -> Result<json> {
    auto path = path_arg(call);
    if (!path) return err(path.error());
    // Works on the text alone: "/a/./b/../c" gives "/a/c" whether or not it exists, and symbolic
    // links are not followed.
    return json(fs::path(*path).lexically_normal().string());
  });
  // Appends the parts in order, then normalizes: "a", "..", "b" gives "b". Parts that are not
  // strings are skipped.
  p->add("join", [](App&, Invoke& call) -> Result<json> {
    const json* paths = arg_value(call, "paths");
    if (!paths || !paths->is_array()) return err("missing paths");
    fs::path out;
    // An absolute part replaces what was gathered before it, so "a" then "/b" gives "/b".
    for (const auto& part : *paths)
      if (part.is_string()) out /= part.get<std::string>();
    return json(out.lexically_normal().string());
  });
  p->add("resolve", [](App&, Invoke& call) -> Result<json> {
    const json* paths = arg_value(call, "paths");
    if (!paths || !paths->is_array()) return err("missing paths");
    // Starting from the working directory is the difference from join: "src", "../x" in /w gives
    // /w/x. An absolute part drops that start.
    fs::path out = fs::current_path();
    for (const auto& part : *paths)
      if (part.is_string()) out /= part.get<std::string>();
    return json(out.lexically_normal().string());
  });
  p->add("resolve_directory", [](App& app, Invoke& call) -> Result<json> {
    auto dir = arg_string(call, "directory");
    if (!dir) return err("missing directory");
    auto base = known_folder(app, *dir);
    if (!base) return err("unknown path");
    auto sub = arg_string(call, "path");
    // Unlike join and resolve, this does not normalize. "Document" with "a.txt" gives
    // Documents/a.txt under the home folder, and without a path the folder itself.
    return json((sub ? *base / *sub : *base).string());
  });
  return p;
}

}  // namespace torvane::shell
