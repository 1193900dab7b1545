#include "toolkit/widget/element/label.hpp"

#include <gtest/gtest.h>

namespace toolkit::widget {
namespace {

TEST(Label, KeepsOnlyTheFirstLine) {
  struct Row { const char* name; std::string_view in; std::string out; };
  const Row rows[] = {
      {"plain", "Open", "Open"},
      {"line feed", "first\nsecond", "first"},
      {"carriage return first", "\rrest", ""},
      {"crlf", "a\r\nb", "a"},
      {"multi-byte text", "d\xC3\xA9j\xC3\xA0\nvu", "d\xC3\xA9j\xC3\xA0"},
      {"empty", "", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(*Label::create(r.in).text, r.out) << r.name;
  const Label l = Label::create("x");
  EXPECT_EQ(l.h_align, 0);
  EXPECT_EQ(l.v_align, 1);
  EXPECT_EQ(l.color, (StyleKey{3, 2}));
  EXPECT_EQ(l.font_class, 2);
  EXPECT_FALSE(l.wrap);
  EXPECT_FALSE(l.layout_cache);
}

TEST(Label, SuccessorWithTheSameTextTakesTheCache) {
  Label old = Label::create("same");
  old.layout_cache = std::make_shared<core::WidgetState>();
  Label same = Label::create("same");
  same.reuse_state(old);
  EXPECT_EQ(same.layout_cache, old.layout_cache);
  Label other = Label::create("other");
  other.reuse_state(old);
  EXPECT_FALSE(other.layout_cache);
}

}  // namespace
}  // namespace toolkit::widget
