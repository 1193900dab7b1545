#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/state/settings/default_keymap.hpp"

// Editor requests as plain records: the tag the editor gives them and the
// payload written out, so tests can tell them apart without the editor.
struct FakeEditorAction final : toolkit::core::Message {
  FakeEditorAction(std::uint8_t tag, std::string payload) : tag(tag), payload(std::move(payload)) {}
  std::unique_ptr<toolkit::core::Message> clone_box() const override {
    return std::make_unique<FakeEditorAction>(*this);
  }
  std::uint8_t tag;
  std::string payload;
};

class FakeEditorActions final : public core::state::settings::KeymapEditorActions {
 public:
  using Box = std::unique_ptr<toolkit::core::Message>;
  Box begin_modal(std::uint8_t kind) const override { return make(5, std::to_string(kind)); }
  Box cancel_modal() const override { return make(6, ""); }
  Box toggle_inspector(std::uint8_t page) const override { return make(10, std::to_string(page)); }
  Box override_tool(std::uint8_t tool) const override { return make(19, std::to_string(tool)); }
  Box restore_previous_tool() const override { return make(20, ""); }
  Box step_brush_radius(float step) const override { return make(22, std::to_string(step)); }
  Box set_all_triangle_selection(bool selected) const override { return make(61, selected ? "true" : "false"); }
  Box swap_all_paint_colors() const override { return make(110, ""); }
  Box frame_scene(std::uint64_t payload) const override { return make(118, std::to_string(payload)); }

 private:
  static Box make(std::uint8_t tag, std::string payload) {
    return std::make_unique<FakeEditorAction>(tag, std::move(payload));
  }
};

// The whole content of a file (empty when it cannot be read).
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
