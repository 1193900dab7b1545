// Fuzz entry of the settings reader: any bytes as "settings.toml". A file
// that reads must write back to a text that reads to the same text again;
// anything else is a fault and aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "core/state/settings/settings_reader.hpp"
#include "core/state/settings/settings_writer.hpp"
#include "core/state/settings/tests/settings_test_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FakeEditorActions actions;
  auto settings = core::state::settings::read_settings_toml(std::span(data, size), actions);
  if (!settings) return 0;
  const std::string text = core::state::settings::settings_toml_text(*settings);
  auto again = core::state::settings::read_settings_toml(std::string_view(text), actions);
  if (!again || core::state::settings::settings_toml_text(*again) != text) {
    std::fprintf(stderr, "settings did not read back from their own text:\n%s\n", text.c_str());
    std::abort();
  }
  return 0;
}
