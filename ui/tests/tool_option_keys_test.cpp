// The vocabulary of tool option keys: one function per key, each a fixed
// lower-case "group.field" text, all distinct.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "ui/partials/tool_option_keys.hpp"

namespace ui {
namespace {

namespace keys = partials::keys;

// Calls each function of the key list and checks the form of its text, then compares a few chosen
// keys with their exact text. The second check catches what the first can't, a well-formed text
// returned by the wrong key.
TEST(ToolOptionKeys, EveryKeyIsOneLowerCaseGroupAndFieldAndDistinct) {
  const auto all = keys::all_tool_option_keys();
  // Adding or removing a key changes this number, so the list can't grow or shrink unnoticed.
  EXPECT_EQ(all.size(), 63u) << "the brush modules' 46 keys and the other tools' 17";
  std::set<std::string> seen;
  for (auto key : all) {
    const std::string text(key());
    EXPECT_EQ(std::count(text.begin(), text.end(), '.'), 1) << text;
    // The cast is needed because std::islower is undefined for a negative char.
    for (char c : text) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '_' || c == '.') << text;
    EXPECT_TRUE(seen.insert(text).second) << "twice: " << text;
  }
}

TEST(ToolOptionKeys, KeysReadAsTheirGroupAndField) {
  const std::pair<toolkit::widget::PropertyName, const char*> rows[] = {
      {keys::sampler_tool_average_radius, "sampler_tool.average_radius"},
      {keys::factor_pattern_map_repeat_count, "factor_pattern_map.repeat_count"},
      {keys::decal_anchor_sampler_provider_orientation_mode, "decal_anchor_sampler_provider.orientation_mode"},
      {keys::mesh_topology_element, "mesh_topology.element"},
      {keys::brush_jitter_size, "brush_jitter.size"},
      {keys::single_float, "[f32; 1]"},
  };
  // The text of single_float has brackets, a digit and no dot, so it would fail the form check
  // above.
  for (const auto& [key, text] : rows) EXPECT_EQ(key(), text);
}

}  // namespace
}  // namespace ui
