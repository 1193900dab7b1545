// Building the core state at start-up.

#include <utility>

#include "core/state/asset/user_assets.hpp"
#include "core/state/editor/keymap_actions.hpp"
#include "core/state/state.hpp"
#include "filesys/text.hpp"
#include "product/product.hpp"

namespace core::state {

std::unique_ptr<State> start_services(StartEnvironment environment) {
  // Everything below names the product's folders and files: reading the
  // descriptor first ends the program at once when it was never stored.
  (void)product::Product::get();
  const auto data_dir = environment.data_dir ? environment.data_dir() : std::nullopt;
  if (data_dir) {
    if (environment.print_line) environment.print_line("User data directory: " + filesys::path_to_text(**data_dir));
    asset::prepare_user_asset_folders(**data_dir, environment.resource_dir,
                                      environment.print_line ? environment.print_line : asset::PrintLine(
                                                                                            [](std::string_view) {}));
  }

  settings::SettingsEnvironment settings_env;
  settings_env.config_dir = environment.config_dir;
  settings_env.print_line = environment.print_line;
  settings_env.preferred_languages = environment.preferred_languages;

  auto state = std::make_unique<State>(std::move(environment));
  // The thumbnail service runs from the state's construction; the folders
  // found in "Assets" start their scans now.
  if (data_dir) asset::register_user_asset_folders(state->assets, **data_dir);
  state->settings = settings::load_settings(settings_env, editor::KeymapActions{});
  if (auto rejected = settings::take_rejected_file(state->settings)) {
    state->notifications->add(settings::rejected_settings_notification(*rejected));
  }
  // The presets are named in the language the settings chose.
  state->load_builtin_presets();
  return state;
}

}  // namespace core::state
