/*
 * Builds the application context from a small stand-alone asset table and checks what
 * build_context puts into it: product data, the main window, updater settings, package
 * information, the icon, the global scripts, the asset record and the access authority. The
 * fixture builds a new context for every test, and the tests read it through a reference to its
 * configuration. Besides values, several tests compare addresses to establish which data is shared
 * in place and which is copied. A deliberate change to the configuration has to be repeated in the
 * expected values here.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "config/context.hpp"
#include "config/window_icon.hpp"
#include "shell/scripts/global_scripts.hpp"

namespace torvane::config {
namespace {

// The table holds pointers and counts, not the data itself. The arrays are static so that the
// pointers stay valid after this function returns and in every context built from them.
shell::EmbeddedAssetTable sample_assets() {
  // The entries are left empty because the tests look at their address and number, not at their
  // contents.
  static const shell::EmbeddedAsset entries[3] = {};
  static const std::string_view hashes[2] = {"'sha256-a'", "'sha256-b'"};
  shell::EmbeddedAssetTable table;
  table.entries = entries;
  table.count = 3;
  table.hash_key = 42;
  table.script_hashes = hashes;
  table.script_hash_count = 2;
  return table;
}

// Member order matters: assets is initialized first, context is built from it, and config then
// refers into context. Moving config or context up would use an object before it exists.
class ContextTest : public ::testing::Test {
 protected:
  shell::EmbeddedAssetTable assets = sample_assets();
  ApplicationContext context = build_context(assets);
  const BundleConfiguration& config = context.config;
};

TEST_F(ContextTest, ProductData) {
  EXPECT_EQ(config.product_name, "Torvane");
  EXPECT_EQ(config.version, "0.1.5");
  EXPECT_EQ(config.identifier, "com.torvane.desktop");
  EXPECT_FALSE(config.content_security_policy.has_value());
  EXPECT_FALSE(config.freeze_object_prototype);
  EXPECT_FALSE(config.has_tray_icon);
  EXPECT_EQ(config.frontend_source, "../../web/dist");
  EXPECT_EQ(config.icon_files,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico", "icons/icon.png"}));
}

TEST_F(ContextTest, MainWindowIsTheOnlyWindowWithItsTableValues) {
  // Fatal, because the next line takes element 0.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 860);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_FALSE(main.max_width.has_value());
  EXPECT_FALSE(main.max_height.has_value());
  EXPECT_FALSE(main.center);
  EXPECT_FALSE(main.x.has_value());
  EXPECT_FALSE(main.y.has_value());
  EXPECT_EQ(main.title, "Torvane Workbench");
  EXPECT_EQ(main.theme, "dark");
  EXPECT_EQ(main.title_bar_style, "overlay");
  EXPECT_TRUE(main.hidden_title);
  EXPECT_TRUE(main.decorations);
  // Must stop the test when the value is absent, since the lines below dereference it.
  ASSERT_TRUE(main.additional_browser_args.has_value());
  // The two literals join into one string. The blank that opens the second one separates the two
  // switches; without it they would run together.
  EXPECT_EQ(*main.additional_browser_args,
            "--disable-features=SpareBindingForOriginProcesses,msWebOOUI,msPdfOOUI,msSmartScreenProtection"
            " --proxy-bypass-list=127.0.0.1;localhost;<local>");
  EXPECT_EQ(main.additional_browser_args->size(), 141u);
}

// Puts nine members back to their defaults and compares the whole struct, so a tenth changed
// setting makes the comparison fail. For example, width goes from 1280 back to 800 and
// title_bar_style from "overlay" back to "visible".
TEST_F(ContextTest, MainWindowDiffersFromTheDefaultsInExactlyNineMembers) {
  // A copy, because config is a const reference to the shared context.
  WindowSettings reset = config.windows[0];
  reset.width = 800;
  reset.height = 600;
  reset.min_width.reset();
  reset.min_height.reset();
  reset.title.reset();
  reset.theme.reset();
  reset.title_bar_style = "visible";
  reset.hidden_title = false;
  reset.additional_browser_args.reset();
  EXPECT_EQ(reset, WindowSettings{});
}

TEST_F(ContextTest, UpdaterSettingsAreTheOnlyPluginEntry) {
  ASSERT_EQ(config.plugin_settings.size(), 1u);
  const json& updater = config.plugin_settings.at("updater");
  // Starting with a std::string lets the macros be appended with +. The comparison is made on
  // compact text, so key order and spacing count as well as values.
  const std::string expected = std::string(R"({"endpoints":["https://)") + TORVANE_UPDATE_HOST +
                               R"(/downloads/desktop/latest.json"],"pubkey":")" +
                               TORVANE_UPDATER_PUBKEY + R"(","windows":{"installMode":"passive"}})";
  EXPECT_EQ(to_compact(updater), expected);
  EXPECT_EQ(updater.size(), 3u);
  // The expected text above takes the key from the macro, so a shortened macro could go unnoticed
  // there; the fixed length would expose it.
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
}

TEST_F(ContextTest, PackageInformation) {
  const PackageInformation& info = context.package_information;
  // The version is checked both in its separate numbers and as text, so a mistake in splitting it
  // or in joining it again shows up.
  EXPECT_EQ(info.name, "Torvane");
  EXPECT_EQ(info.version.major, 0u);
  EXPECT_EQ(info.version.minor, 1u);
  EXPECT_EQ(info.version.patch, 5u);
  EXPECT_TRUE(info.version.pre.empty());
  EXPECT_TRUE(info.version.build.empty());
  EXPECT_EQ(info.version.to_string(), "0.1.5");
  EXPECT_EQ(info.authors, TORVANE_AUTHORS);
  EXPECT_EQ(info.description, "Torvane Desktop Workbench - Next-Generation AI Security Platform");
  EXPECT_EQ(info.package_name, "torvane-desktop");
}

TEST_F(ContextTest, IconIsConstantDataReferencedInPlace) {
  const Icon& icon = context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels with 4 bytes each make 4096 bytes.
  EXPECT_EQ(default_window_icon_pixels().size(), 4096u);
  EXPECT_EQ(icon.rgba, default_window_icon_pixels().data());
  // A second context gives the same pixel address, so the pixels are shared and not copied per
  // context. The pointer is compared before the temporary context is destroyed at the end of the
  // statement.
  EXPECT_EQ(build_context(assets).default_window_icon.rgba, icon.rgba);
}

TEST_F(ContextTest, IconIsARingAroundADot) {
  // Pixels lie row by row, 4 bytes each, with alpha last. For (16, 2) the index is (2 * 32 + 16) *
  // 4 + 3 = 323; for (31, 31) it is 4095, the last byte.
  auto alpha = [&](int x, int y) { return context.default_window_icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);    // corner, outside the ring
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 2), 255);  // on the ring
  EXPECT_EQ(alpha(16, 7), 0);    // gap between ring and dot
  EXPECT_EQ(alpha(16, 16), 255);  // the dot
  EXPECT_EQ(alpha(2, 16), alpha(16, 2));  // round, not lopsided
}

TEST_F(ContextTest, GlobalScriptsAreTheConstantListOfFive) {
  ASSERT_NE(context.global_api_scripts, nullptr);
  // The address is compared, so the context has to refer to the one shared list and not to an
  // equal copy.
  EXPECT_EQ(context.global_api_scripts, &shell::global_api_scripts());
  EXPECT_EQ(context.global_api_scripts->size(), 5u);
}

// The copy is shallow: the record gets its own address, but its pointers lead to the same arrays.
// Those arrays must therefore outlive the context, while the record passed to build_context need
// not.
TEST_F(ContextTest, AssetTableRecordIsCopiedFilesAreNot) {
  ASSERT_NE(context.embedded_assets, nullptr);
  EXPECT_NE(context.embedded_assets.get(), &assets);
  EXPECT_EQ(context.embedded_assets->entries, assets.entries);
  EXPECT_EQ(context.embedded_assets->count, 3u);
  EXPECT_EQ(context.embedded_assets->hash_key, 42u);
  EXPECT_EQ(context.embedded_assets->script_hashes, assets.script_hashes);
  EXPECT_EQ(context.embedded_assets->script_hash_count, 2u);
}

TEST_F(ContextTest, AuthorityHoldsTheManifestsAndTable) {
  ASSERT_NE(context.access_authority, nullptr);
  // These totals change together with the manifests and the command table; the manifest tests
  // check the same 14 and 117 in detail.
  EXPECT_EQ(context.access_authority->plugin_manifests().size(), 14u);
  EXPECT_EQ(context.access_authority->table().allowed.size(), 117u);
  EXPECT_FALSE(context.access_authority->checks_own_commands());
}

}  // namespace
}  // namespace torvane::config
