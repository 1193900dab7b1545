#include "toolkit/core/key_code.hpp"

#include <array>

namespace toolkit::core {
namespace {

// Names by (code + 32) mod 256: the modifiers 224 to 229 take entries 0 to 5
// and the codes 0 to 82 the entries 32 to 114, so one short table covers both
// ranges. Entries without a key stay empty.
constexpr std::array<std::string_view, 256> make_names() {
  std::array<std::string_view, 256> names{};
  auto put = [&names](unsigned code, std::string_view name) { names[(code + 32u) % 256u] = name; };
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr std::string_view kDigits = "1234567890";
  for (unsigned i = 0; i < kLetters.size(); ++i) put(4 + i, kLetters.substr(i, 1));
  for (unsigned i = 0; i < kDigits.size(); ++i) put(30 + i, kDigits.substr(i, 1));
  put(40, "Enter");
  put(41, "Escape");
  put(42, "Backspace");
  put(43, "Tab");
  put(44, "Space");
  put(45, "-");
  put(47, "[");
  put(48, "]");
  put(54, ",");
  put(55, ".");
  put(74, "Home");
  put(76, "Delete");
  put(77, "End");
  put(79, "Right");
  put(80, "Left");
  put(81, "Down");
  put(82, "Up");
  put(224, "Ctrl");
  put(225, "Shift");
  put(226, "Alt");
  put(228, "Ctrl");
  put(229, "Shift");
  return names;
}

constexpr std::array<std::string_view, 256> kNames = make_names();

}  // namespace

KeyCode KeyCode::from_scancode(std::uint32_t scancode) {
  // Every key with a code has a name, and only those keys do.
  if (scancode > 255 || kNames[(scancode + 32u) % 256u].empty()) return KeyCode{};
  return KeyCode{static_cast<std::uint8_t>(scancode)};
}

std::string_view KeyCode::name(KeyCode code) { return kNames[(code.value + 32u) % 256u]; }

}  // namespace toolkit::core
