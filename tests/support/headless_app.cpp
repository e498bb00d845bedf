/*
 * Hands the real configuration builder an asset table that holds nothing.
 */
#include "support/headless_app.hpp"


namespace torvane::shell::headless {

HeadlessApp make_app() {
  static const EmbeddedAssetTable empty{};
  return make_app(config::build_context(empty));
}

}  // namespace torvane::shell::headless
