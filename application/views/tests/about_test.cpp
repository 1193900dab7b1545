// The about view and the open-source notices: the product's lines, the link
// buttons, the notices modal with its shared, scrolling text, and the notices
// text itself, made from the libraries the program links.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "application/i18n/translation.hpp"
#include "application/views/about_view.hpp"
#include "application/views/notices.hpp"
#include "application/views/oss_license_view.hpp"
#include "product/product.hpp"
#include "toolkit/testing/harness.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/text.hpp"

namespace application::views {
namespace {

namespace tk = toolkit::core;
using toolkit::testing::Harness;
using toolkit::testing::layer_of;

// Gives each test the two pieces of global state the views read while building, the product
// descriptor and the current locale.
class AboutViewTest : public ::testing::Test {
 protected:
  // Stored once before the first test, because building the view without a descriptor would end
  // the test program.
  static void SetUpTestSuite() { (void)product::Product::set(product::quoda_product()); }
  // Set again for each test, since one of them switches to "ja" and the setting outlives it.
  void SetUp() override { i18n::set_current_locale("en"); }
};

std::string label_text(Harness& h, std::string_view id) {
  const auto* label = dynamic_cast<const toolkit::widget::Label*>(h.find(id)->widget.get());
  return label && label->text ? *label->text : std::string("<none>");
}

tk::Layer view_layer(std::unique_ptr<tk::Widget> view) { return tk::Layer("ui", std::move(view)); }

TEST_F(AboutViewTest, ShowsTheProductNameVersionAndBuildDate) {
  Harness h;
  h.push_layer(view_layer(std::make_unique<AboutView>()));
  h.settle();
  // These texts are literals, so they have to change together with the version and date in
  // quoda_product.
  EXPECT_EQ(label_text(h, "about_name"), "Quoda");
  EXPECT_EQ(label_text(h, "about_version"), "Version 1.4.3");
  EXPECT_EQ(label_text(h, "about_build"), "Build: 2026-10-19");
  const tk::NodeLayout& panel = h.find("about_panel")->layout;
  EXPECT_EQ(panel.size, (tk::LuPair{300 * tk::kLuPixel, 200 * tk::kLuPixel}));
}

TEST_F(AboutViewTest, ALanguageChangeShowsAtTheNextBuild) {
  Harness h;
  h.push_layer(view_layer(std::make_unique<AboutView>()));
  h.settle();
  i18n::set_current_locale("ja");
  // The locale lives outside the app, so a message is posted to give the app something to process
  // before the label is read again.
  h.app().post(std::make_unique<toolkit::testing::Named>("commit", true));
  h.settle();
  // The expected text is put together from the translation table, so rewording the Japanese entry
  // does not break the test.
  const auto ja = i18n::translate("ja", "splash.about.build");
  ASSERT_TRUE(ja);
  const i18n::Placeholder date[] = {{"date", "2026-10-19"}};
  EXPECT_EQ(label_text(h, "about_build"), i18n::substitute_placeholders(*ja, date));
}

TEST_F(AboutViewTest, TheWebsiteButtonOpensTheLinkAndPostsNothing) {
  Harness h;
  h.push_layer(view_layer(std::make_unique<AboutView>()));
  h.settle();
  ASSERT_TRUE(h.tap_on("about_website"));
  // Comparing the whole log shows that the press led to this one platform call and no other.
  EXPECT_EQ(h.platform().log, (std::vector<std::string>{"url:" + std::string(product::Product::get().website)}));
  // The link goes straight to the platform; no message may be left for the application to handle.
  EXPECT_TRUE(h.take_queued().empty());
  ASSERT_TRUE(h.tap_on("about_discord"));
  // The log still holds the website entry, so only its last line is compared.
  EXPECT_EQ(h.platform().log.back(), "url:" + std::string(product::Product::get().community_chat));
}

TEST_F(AboutViewTest, EachPressOfTheNoticesButtonOpensItsOwnCentredModal) {
  Harness h;
  h.push_layer(view_layer(std::make_unique<AboutView>()));
  h.settle();
  // The position is taken once, before a modal opens, and serves both presses.
  const auto at = h.centre_of("about_notices");
  ASSERT_TRUE(at);
  h.tap(at->first, at->second);
  // Moves the harness clock on, so the second press comes a full second after the first.
  h.now += std::chrono::seconds(1);
  h.tap(at->first, at->second);
  h.settle();
  // The pointers refer to the app's own layer list and hold only while it stays unchanged; nothing
  // runs the app after this point.
  std::vector<const tk::Layer*> modals;
  for (const tk::Layer& l : h.app().layers())
    if (l.name == "oss_license_modal") modals.push_back(&l);
  ASSERT_EQ(modals.size(), 2u);
  // Different ids show that the second press opened another layer and did not bring back the
  // first.
  EXPECT_NE(modals[0]->id(), modals[1]->id());
  for (const tk::Layer* l : modals) {
    EXPECT_EQ(l->placement, 1u);
    EXPECT_EQ(l->mode, 2);
    EXPECT_EQ(l->backdrop, (tk::Rgba8{0, 0, 0, 127}));
    EXPECT_TRUE(l->animation.enabled);
  }
}

TEST_F(AboutViewTest, TheAboutButtonOpensTheAboutModal) {
  Harness h;
  h.push_layer(layer_of("ui", [] {
    std::vector<tk::Node> v;
    // The id is given here so that the lookups and the tap below can find the button.
    v.push_back(about_button().with_id("about"));
    return v;
  }, {{10, 10}}));
  h.settle();
  // The icon "app::about" above the label "About".
  std::vector<std::string> icons, labels;
  // A std::function, because the lambda has to call itself by name to go down through the
  // children.
  std::function<void(const tk::Node&)> walk = [&](const tk::Node& n) {
    if (const auto* i = dynamic_cast<const toolkit::widget::Icon*>(n.widget.get())) icons.push_back(i->name);
    if (const auto* l = dynamic_cast<const toolkit::widget::Label*>(n.widget.get()); l && l->text)
      labels.push_back(*l->text);
    for (const tk::Node& c : n.children) walk(c);
  };
  walk(*h.find("about"));
  // Comparing whole lists also proves that the button holds exactly one icon and one label.
  EXPECT_EQ(icons, std::vector<std::string>{"app::about"});
  EXPECT_EQ(labels, std::vector<std::string>{"About"});
  ASSERT_TRUE(h.tap_on("about"));
  h.settle();
  const tk::Layer* modal = h.layer("about_modal");
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->placement, 1u);
  EXPECT_EQ(modal->mode, 2);
  EXPECT_EQ(label_text(h, "about_name"), "Quoda");
}

TEST_F(AboutViewTest, TheNoticesViewScrollsTheSharedTextWrappedToItsPanel) {
  // The window is larger than the 800 x 600 panel in both directions, so the panel can take its
  // full size.
  Harness h({.window = std::pair{1000, 800}});
  h.push_layer(view_layer(std::make_unique<OssLicenseView>()));
  h.settle();
  const tk::Node* text = h.find("oss_license_text");
  ASSERT_NE(text, nullptr);
  const auto* element = dynamic_cast<const toolkit::widget::TextElement*>(text->widget.get());
  ASSERT_NE(element, nullptr);
  // Compares addresses, not contents: equal text in a second string would fail.
  EXPECT_EQ(element->text.get(), open_source_notices().get());  // shared, never copied
  EXPECT_TRUE(element->wrap);
  const tk::NodeLayout& panel = h.find("oss_license_panel")->layout;
  EXPECT_EQ(panel.size, (tk::LuPair{800 * tk::kLuPixel, 600 * tk::kLuPixel}));
  // The text is as wide as the panel's inside and far taller than it.
  EXPECT_LE(text->layout.size.x, panel.size.x);
  // Without this overflow there would be nothing to scroll, and the wheel check below would mean
  // little.
  EXPECT_GT(text->layout.size.y, panel.size.y);
  // Only the number is kept, because the view is rebuilt while settling and the node has to be
  // looked up again afterwards.
  const tk::Lu top = text->layout.absolute.y;
  h.wheel(500, 400, 0, -2);
  h.settle();
  // Two wheel steps move the text up by 80 logical pixels, 40 for each step.
  EXPECT_EQ(h.find("oss_license_text")->layout.absolute.y, top - 80 * tk::kLuPixel);
}

TEST(OpenSourceNotices, ListSectionsOfTheLibrariesTheProgramLinksInIdentifierOrder) {
  // The returned pointer is a temporary, so this reference relies on the text being made once and
  // held by its maker.
  const std::string& text = *open_source_notices();
  ASSERT_FALSE(text.empty());
  // Sections: header, empty line, "Used by:", components, empty line, text, "---".
  static const std::regex section(R"(== ([^\n]+) ==\n\nUsed by:\n((?:  [^\n]+\n)+)\n)");
  std::vector<std::string> ids;
  std::string used_by;
  std::size_t sections = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), section), end; it != end; ++it) {
    // Group 1 is the licence identifier from the header line; group 2 is the block of component
    // lines, each indented by two spaces.
    ids.push_back((*it)[1].str());
    used_by += (*it)[2].str();
    ++sections;
  }
  // Guards the checks below, as an empty list would count as sorted.
  ASSERT_GT(sections, 3u);
  // Plain string order, in which capitals come before small letters; equal neighbours would pass.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // Every section ends with its "---" line; sections are an empty line apart.
  std::size_t dashes = 0;
  // Counted apart from the pattern, so a section whose header the pattern fails to match leaves
  // one "---" too many and shows up in the comparison. A licence text with such a line of its own
  // would do the same.
  for (std::size_t at = text.find("\n---\n"); at != std::string::npos; at = text.find("\n---\n", at + 1)) ++dashes;
  EXPECT_EQ(dashes, sections);
  EXPECT_TRUE(text.starts_with("== "));
  EXPECT_TRUE(text.ends_with("\n---\n"));
  // Libraries the program links: the window and event library, text shaping and
  // fonts, compression.
  for (const char* component : {"  SDL3 ", "  harfbuzz ", "  freetype ", "  libzstd ", "  lz4 "})
    EXPECT_NE(used_by.find(component), std::string::npos) << component;
  // Test-only libraries are not linked by the program.
  EXPECT_EQ(used_by.find("googletest"), std::string::npos);
  // Searches the component lines only, so a licence text that happens to mention the word does not
  // fail the test.
  EXPECT_EQ(used_by.find("benchmark"), std::string::npos);
}

}  // namespace
}  // namespace application::views
