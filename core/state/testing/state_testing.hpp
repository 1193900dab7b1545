#pragma once

// Tests of the core state and of the interface over it: a core state built by
// `start_services` in folders of the test's own (a data folder, a
// configuration folder and a resource folder under one temporary tree, with
// the private temporary folder of undo snapshots inside it too), keeping the
// lines it writes on standard output.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "application/i18n/translation.hpp"
#include "core/state/state.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "product/product.hpp"

namespace core::state::testing {

/// The pointer action of panel `panel` at panel pixel (x, y) in `phase` (a
/// `toolkit::core::PointerPhase` value), a pen pressed fully.
inline editor::ViewportPointer viewport_pointer(std::size_t panel, float x, float y, std::uint8_t phase) {
  editor::ViewportPointer action{panel, {}};
  action.sample.x = x;
  action.sample.y = y;
  action.sample.pressure = 1.0f;
  action.sample.phase = phase;
  return action;
}

/// The product descriptor, stored once per test process (start-up reads it).
inline void store_product() {
  static std::once_flag once;
  std::call_once(once, [] { product::Product::init(product::quoda_product()); });
}

class StateTest : public ::testing::Test {
 protected:
  StateTest() { store_product(); }
  ~StateTest() override { application::i18n::set_current_locale("en"); }

  /// The environment of a start in the test's folders; with `with_resources`
  /// an (empty) resource folder "assets", else none.
  StartEnvironment environment(bool with_resources = false) {
    StartEnvironment env;
    const auto data = std::filesystem::path(tree.dir("data"));
    const auto config = std::filesystem::path(tree / "config");
    env.data_dir = [data] { return std::optional(filesys::make_shared_path(data)); };
    env.config_dir = [config] { return std::optional(filesys::make_shared_path(config)); };
    if (with_resources) env.resource_dir = tree.dir("assets");
    env.print_line = [lines = lines](std::string_view line) { lines->emplace_back(line); };
    env.preferred_languages = [languages = languages] { return *languages; };
    env.system_dark = [dark = system_dark] { return *dark; };
    return env;
  }

  std::unique_ptr<State> start(bool with_resources = false) { return start_services(environment(with_resources)); }

  filesys::testing::TmpdirOverride tree;
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<std::string>> languages = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<bool> system_dark = std::make_shared<bool>(true);
};

}  // namespace core::state::testing
