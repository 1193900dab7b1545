/*
 * Checks the write-once descriptor and the slug rule. Tests that store or read the descriptor do
 * so inside death-test statements, where the child's message or exit code is the result; the slug
 * table calls a pure function and runs in the test process itself.
 */
#include "product/product.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace product {
namespace {

// Every test that touches the write-once cell runs in a child process of its
// own (the threadsafe style re-executes the binary), so the cell is empty at
// the start of each, whatever ran before in this process.
class ProductDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProductDeathTest, GetBeforeSetStops) {
  EXPECT_DEATH(Product::get(), "^Product not initialized\n");
  // `slug` reads the descriptor through `get`, so it stops with the same message.
  EXPECT_DEATH(Product::slug(), "^Product not initialized\n");
}

TEST_F(ProductDeathTest, SecondInitStops) {
  EXPECT_DEATH(
      {
        Product::init(quoda_product());
        Product::init(quoda_product());
      },
      "^Product already initialized\n");
}

// The child's exit code names the step that failed: 1 the first `set`, 2 the refused second one, 3
// the stored fields, 4 the slug. The parent accepts only 0.
TEST_F(ProductDeathTest, SetStoresOnceAndHandsBackTheSecond) {
  EXPECT_EXIT(
      {
        Product first = quoda_product();
        if (!Product::set(first)) std::exit(1);
        Product second = first;
        second.display_name = "Other";
        auto again = Product::set(second);
        if (again || again.error().display_name != "Other") std::exit(2);
        const Product& p = Product::get();
        if (p.display_name != "Quoda" || p.code_name != "tovlin" || p.product_id != "quoda" ||
            p.build_date != "2026-10-19" || p.document_extension != "qdx" ||
            p.version != std::array<std::uint64_t, 3>{1, 4, 3})
          std::exit(3);
        std::exit(Product::slug() == "quoda" ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ProductSlug, Table) {
  struct Row {
    const char* name;
    std::string_view display_name;
    std::string_view expected;
  };
  // Rows with non-ASCII text spell out UTF-8 bytes. U+0130 shows that lowering can lengthen the
  // text: 2 bytes become 'i' plus the 2 bytes of U+0307. The invalid-byte literal is written in
  // two parts because "\xFFcd" would read c and d as further hex digits.
  const Row rows[] = {
      {"plain", "Quoda", "quoda"},
      {"words and punctuation", "My Big App!", "my-big-app"},
      {"punctuation only", "!!! ... ???", "app"},
      {"empty", "", "app"},
      {"trailing spaces", "Quoda   ", "quoda"},
      {"leading punctuation", "  --Quoda", "quoda"},
      {"run of separators", "a  ,. b", "a-b"},
      {"non-ASCII upper case", "\xC3\x91U", "\xC3\xB1u"},  // ÑU -> ñu
      {"Greek", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"},
      {"digits and numbers", "Tool 2 \xE2\x85\xA2", "tool-2-\xE2\x85\xB2"},  // Roman numeral three
      {"dotted capital I lowers to two code points", "\xC4\xB0", "i\xCC\x87"},
      {"invalid byte is a separator", "ab\xFF" "cd", "ab-cd"},
      {"CJK letters kept", "\xE7\x94\xBB App", "\xE7\x94\xBB-app"},
  };
  for (const auto& r : rows) EXPECT_EQ(make_slug(r.display_name), r.expected) << r.name;
}

}  // namespace
}  // namespace product
