/*
 * Turns the text of a settings file into a complete Settings value or an error, with no partial
 * result in between. The text is checked for UTF-8, has some characters moved by toml_safe_text
 * and is parsed by toml++; read_root then walks the top-level keys and hands the known ones to
 * read_group or read_keymap. Both start from default values and overwrite what the file names, and
 * the first failure ends the reading. A failed check during the parse reaches read_settings_toml
 * only through a per-thread flag, which must be cleared just before the parse and tested right
 * after it.
 */
#include "core/state/settings/settings_reader.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "application/settings/keymap/serializer.hpp"
#include "core/state/settings/default_keymap.hpp"
#include "core/state/settings/settings_fields.hpp"
#include "core/state/settings/toml.hpp"
#include "support/text.hpp"

namespace core::state::settings {

namespace {
// One flag per thread, so a parse on one thread does not see a failed check from another.
thread_local bool t_check_failed = false;
}  // namespace

void toml_check_failed(const char*) { t_check_failed = true; }

// Reads and clears the flag in one step, so a call reports only the failures since the previous
// call on this thread.
bool toml_checks_failed() { return std::exchange(t_check_failed, false); }

namespace {

using Error = SettingsReadError;
template <class T>
using Result = std::expected<T, Error>;

std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

// toml++ has three separate node types for these; the callers treat them alike, as a section that
// overwrites nothing.
bool is_date_time(const toml::node& node) {
  return node.is_date() || node.is_time() || node.is_date_time();
}

// A double as the nearest float; values beyond the float range become
// infinities (a plain conversion would be undefined there).
float to_f32(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // NaN fails both comparisons and reaches the cast, which keeps it NaN.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

std::optional<float> number(const toml::node& node) {
  // An integer needs no range check, since the 64-bit range lies within a float's; large ones are
  // rounded, so 16777217 becomes 16777216.
  if (auto* i = node.as_integer()) return static_cast<float>(i->get());
  if (auto* f = node.as_floating_point()) return to_f32(f->get());
  return std::nullopt;
}

bool is_empty_container(const toml::node& node) {
  if (auto* t = node.as_table()) return t->empty();
  if (auto* a = node.as_array()) return a->empty();
  return false;
}

// Compares exactly, case included. The index is later cast to the enumeration, so `names` must
// follow the enumerators' numeric order from 0.
std::optional<std::size_t> variant_index(std::string_view name, fields::Names names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// Reads one field's value into `field`, keeping its stamp.
template <class T>
Result<void> read_value(std::string_view key, const toml::node& node, Tracked<T>& field, fields::Names names) {
  if constexpr (std::is_same_v<T, bool>) {
    auto* b = node.as_boolean();
    if (!b) return fail("invalid type for `" + std::string(key) + "`, expected a boolean");
    field.overwrite(b->get());
  } else if constexpr (std::is_same_v<T, float>) {
    std::optional<float> value;
    if (auto* a = node.as_array()) {
      // An array of one stands for its element; [] and [1, 2] leave `value` empty and end in the
      // error below.
      if (a->size() == 1) value = number(*a->get(0));
    } else {
      value = number(node);
    }
    if (!value) return fail("invalid value for `" + std::string(key) + "`, expected a number");
    field.overwrite(*value);
  } else {
    std::optional<std::size_t> index;
    if (auto* s = node.as_string()) {
      index = variant_index(s->get(), names);
    } else if (auto* t = node.as_table(); t && t->size() == 1 && is_empty_container(t->cbegin()->second)) {
      // In the table form, such as { Name = {} }, the key carries the variant. A table with two
      // keys, or with a non-empty value under its key, does not get here and is refused below.
      index = variant_index(t->cbegin()->first.str(), names);
    }
    if (!index) return fail("invalid value for `" + std::string(key) + "`, expected a variant name");
    field.overwrite(static_cast<T>(*index));
  }
  return {};
}

// Overwrites fields of a group that already holds its defaults. After an error the fields read
// before it stay overwritten, so the caller has to drop the group, as read_root does by returning.
template <class Group>
Result<void> read_group(std::string_view table_key, const toml::node& node, Group& group) {
  if (is_date_time(node)) return {};
  if (auto* table = node.as_table()) {
    Result<void> result;
    for (const auto& [key, value] : *table) {
      if (!result) break;
      // Matches one key of the file against the group's fields by name. A key that matches none
      // leaves `result` untouched, which is how unknown keys are skipped.
      fields::for_each_field(group, [&](std::string_view field_key, auto& field, fields::Names names) {
        if (result && field_key == key.str()) result = read_value(field_key, value, field, names);
      });
    }
    return result;
  }
  if (auto* array = node.as_array()) {
    Result<void> result;
    std::size_t index = 0;
    fields::for_each_field(group, [&](std::string_view field_key, auto& field, fields::Names names) {
      if (!result) return;
      // With three fields and an array of two, the third call finds index 2 >= 2 and fails.
      // Surplus elements are not looked at, because the fields run out first.
      if (index >= array->size()) {
        result = fail("too few values in `" + std::string(table_key) + "`");
        return;
      }
      // Elements are assigned by position, so changing the order in which for_each_field visits
      // the fields changes the meaning of the array form.
      result = read_value(field_key, *array->get(index++), field, names);
    });
    return result;
  }
  return fail("invalid type for `" + std::string(table_key) + "`, expected a table");
}

Result<application::settings::Keymap> read_keymap(const toml::node& node, const KeymapEditorActions& actions) {
  auto keymap = default_keymap(actions);
  if (is_date_time(node)) return keymap;
  auto* table = node.as_table();
  if (!table) return fail("invalid type for `keymap`, expected a table");
  // A first pass checks the type of every entry, so even an id that would be skipped refuses the
  // file when its value is no string. The second pass relies on this when it dereferences
  // as_string().
  for (const auto& [id, value] : *table)
    if (!value.is_string()) return fail("invalid type for keymap entry `" + std::string(id.str()) + "`");

  // The keys are views that own no text, so the bindings must stay in place while the index is in
  // use; below, only their `binding` member is replaced.
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < keymap.bindings.size(); ++i) index[keymap.bindings[i].id] = i;
  // toml++ keeps a table's keys in byte order, the order entries are applied in.
  for (const auto& [id, value] : *table) {
    auto at = index.find(id.str());
    if (at == index.end()) continue;
    // A text that does not parse leaves the default binding standing.
    if (auto binding = application::settings::parse_key_binding(value.as_string()->get()))
      keymap.bindings[at->second].binding = *binding;
  }
  return keymap;
}

// The optionals record which sections the file held: one that is still empty after the loop was
// missing, which is an error and not a reason to use its defaults.
Result<Settings> read_root(const toml::table& root, const KeymapEditorActions& actions) {
  std::optional<application::settings::SystemSettings> system;
  std::optional<application::settings::ThemeSettings> theme;
  std::optional<application::tracked::CameraControlSettings> camera_control;
  std::optional<TovlinInterfaceSettings> interface;
  std::optional<TovlinPerformanceSettings> performance;
  std::optional<TovlinToolSettings> tool;
  std::optional<application::settings::Keymap> keymap;

  // Builds the section's defaults (fresh stamps, field order) and reads the
  // file's values over them.
  const auto section = [](std::string_view key, const toml::node& node, auto& slot, auto make) -> Result<void> {
    if (slot) return fail("duplicate field `" + std::string(key) + "`");
    slot.emplace(make());
    return read_group(key, node, *slot);
  };

  for (const auto& [key, value] : root) {
    const std::string_view k = key.str();
    Result<void> r;
    if (k == "system") r = section(k, value, system, &application::settings::SystemSettings::make_default);
    else if (k == "theme") r = section(k, value, theme, &application::settings::ThemeSettings::make_default);
    else if (k == "camera_control")
      r = section(k, value, camera_control, &application::tracked::CameraControlSettings::make_default);
    else if (k == "interface") r = section(k, value, interface, &TovlinInterfaceSettings::make_default);
    else if (k == "performance") r = section(k, value, performance, &TovlinPerformanceSettings::make_default);
    else if (k == "tool") r = section(k, value, tool, &TovlinToolSettings::make_default);
    else if (k == "keymap") {
      if (keymap) return fail("duplicate field `keymap`");
      auto read = read_keymap(value, actions);
      if (!read) return std::unexpected(read.error());
      keymap.emplace(std::move(*read));
    }
    if (!r) return std::unexpected(r.error());
  }

  // Must list the sections in the order of fields::kTables, because the index of the first false
  // entry picks the name for the error message.
  const bool present[] = {system.has_value(),      theme.has_value(),       camera_control.has_value(),
                          interface.has_value(),   performance.has_value(), tool.has_value(),
                          keymap.has_value()};
  for (std::size_t i = 0; i < std::size(present); ++i)
    if (!present[i]) return fail("missing field `" + std::string(fields::kTables[i]) + "`");
  // The loop above has shown that every optional holds a value, so they can be dereferenced; the
  // values are passed by position and must keep the order Settings expects.
  return Settings{std::move(*system),      std::move(*theme), std::move(*camera_control),
                  std::move(*interface),   std::move(*performance), std::move(*tool),
                  std::move(*keymap)};
}

}  // namespace

// Replaces the characters chosen by is_moved_by_safe_text with four-byte ones and copies
// everything else byte for byte, malformed sequences included. The result can therefore be longer
// than the input.
std::string toml_safe_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The moved characters take two or three bytes.
    const std::size_t n = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 1;
    // The lead byte gives five bits in a two-byte sequence and four in a three-byte one; each
    // further byte adds six. E3 81 82 gives 3, then 0xC1, then 0x3042.
    char32_t c = n == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
    // A sequence cut off by the end of the text is not whole, so the loop below does not read past
    // it.
    bool whole = n > 1 && i + n <= text.size();
    for (std::size_t k = 1; whole && k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      whole = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    // For ASCII and four-byte leads `c` is no real character; `whole` is false for them, so `c` is
    // not looked at.
    if (!whole || !is_moved_by_safe_text(c)) {
      out += text[i++];
      continue;
    }
    // `c` is at most 0xFFFF, so adding the offset keeps its low 16 bits and different characters
    // stay different. Bare-key characters and the others go to separate ranges. With the first
    // offset 0x3042 becomes 0x13042, written as F0 93 81 82.
    const char32_t to = (toml::impl::is_non_ascii_bare_key_character(c) ? 0x10000 : 0xF0000) + c;
    out += static_cast<char>(0xF0 | (to >> 18));
    out += static_cast<char>(0x80 | ((to >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((to >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (to & 0x3F));
    i += n;
  }
  return out;
}

std::expected<Settings, SettingsReadError> read_settings_toml(std::string_view text,
                                                              const KeymapEditorActions& actions) {
  if (!support::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  const std::string safe = toml_safe_text(text);
  (void)toml_checks_failed();
  // The flag was cleared just above, so an older failure is not blamed on this parse. It is tested
  // before `parsed`, so a result built after a failed check is not used.
  toml::parse_result parsed = toml::parse(safe);
  if (toml_checks_failed()) return fail("the TOML reader met text it does not expect");
  if (!parsed) return fail(std::string(parsed.error().description()));
  return read_root(parsed.table(), actions);
}

std::expected<Settings, SettingsReadError> read_settings_toml(std::span<const std::uint8_t> bytes,
                                                              const KeymapEditorActions& actions) {
  return read_settings_toml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            actions);
}

}  // namespace core::state::settings
