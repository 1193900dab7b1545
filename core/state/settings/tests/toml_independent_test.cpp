// The writer's quoting and float forms read back through toml++ itself, an
// independent TOML reader.
#include "core/state/settings/settings_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/state/settings/toml.hpp"

namespace core::state::settings {
namespace {

TEST(TomlIndependent, QuotedTextsReadBack) {
  const std::string texts[] = {"Ctrl+S",  "say \"hi\"", "back\\slash", "it's \"x\"", "tab\there",
                               "tab\t\"q\"", "line\nbreak", "bell\x07", "del\x7f", "", "日本", "'single'"};
  for (const auto& t : texts) {
    const std::string doc = toml_key(t) + " = " + toml_string(t) + "\n";
    auto parsed = toml::parse(doc);
    ASSERT_TRUE(parsed) << doc;
    const auto* value = parsed.table().get(t);
    ASSERT_NE(value, nullptr) << doc;
    ASSERT_TRUE(value->is_string()) << doc;
    EXPECT_EQ(value->as_string()->get(), t) << doc;
  }
}

TEST(TomlIndependent, FloatsReadBackAsTheSameFloat) {
  const float values[] = {0.5f,   1.0f,  0.1f,    0.3f,   1e20f, 3.4028235e38f, 1.17549435e-38f,
                          1e-45f, -0.0f, 12345.678f, 0.01f, std::numeric_limits<float>::infinity()};
  for (float v : values) {
    const std::string doc = "x = " + toml_float(v) + "\n";
    auto parsed = toml::parse(doc);
    ASSERT_TRUE(parsed) << doc;
    const auto* value = parsed.table().get("x");
    ASSERT_TRUE(value && value->is_floating_point()) << doc;
    const float back = static_cast<float>(value->as_floating_point()->get());
    EXPECT_EQ(back, v) << doc;
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << doc;
  }
  auto parsed = toml::parse("x = " + toml_float(std::numeric_limits<float>::quiet_NaN()) + "\n");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(std::isnan(parsed.table().get("x")->as_floating_point()->get()));
}

}  // namespace
}  // namespace core::state::settings
