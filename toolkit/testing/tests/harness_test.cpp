// The harness driving small widgets the way later widget tests do.

#include "toolkit/testing/harness.hpp"

#include <gtest/gtest.h>

#include "toolkit/core/theme.hpp"
#include "toolkit/draw/painter.hpp"

namespace toolkit::testing {
namespace {

// A button: a raised box in the theme's look that posts "pressed" when tapped
// and asks for a file when double-tapped (the chosen file's name comes back as a
// message).
class Button : public core::Widget {
 public:
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Button>(*this); }
  core::NodeProperties properties(const core::ToolkitContext&) override {
    core::NodeProperties p;
    p.paints = true;
    p.pointer_mode = 1;
    p.focusable = true;
    return p;
  }
  core::Lu measure_preferred(const core::ToolkitContext&, int axis) const override { return px(axis == 0 ? 40 : 20); }
  void on_gesture(core::EventContext& ctx, const core::GestureEvent& e) override {
    if (e.kind == core::GestureKind::TapClick) ctx.submit(core::EventResponse::message(std::make_unique<Named>("pressed")));
    if (e.kind == core::GestureKind::DoubleTapClick) {
      core::EventResponse r;
      auto answer = [](const core::DialogResult& files) {
        core::MessageList out;
        out.push_back(std::make_unique<Named>(files.empty() ? "cancelled" : files[0].filename().string()));
        return out;
      };
      r.platform_requests.emplace_back(core::PickFilesRequest{
          {"png"}, std::nullopt, std::make_shared<std::function<core::MessageList(const core::DialogResult&)>>(answer)});
      ctx.submit(std::move(r));
    }
  }
  bool on_keyboard_input(core::EventContext& ctx, core::KeyboardInput e) override {
    if (auto* t = std::get_if<core::TextInput>(&e)) {
      typed += t->text;
      ctx.changed.repaint = true;
      return true;
    }
    return false;
  }
  void draw(draw::Painter& p, int) const override {
    const core::Theme& theme = *p.toolkit()->theme;
    p.rect(0, 0, p.node().width, p.node().height, theme.style(core::StyleSpec{1, 0, {}}, core::kNormal));
    if (p.is_target()) p.rect(0, 0, px(2), px(2), theme.style(core::StyleSpec{4, 1, {}}, core::kNormal));
  }
  std::string typed;
};

// A row of buttons "ok" and "cancel" at (10, 10) and (60, 10).
core::Layer buttons() {
  return layer_of("ui", [] {
    std::vector<core::Node> v;
    v.push_back(core::Node::of<Button>().with_id("ok"));
    v.push_back(core::Node::of<Button>().with_id("cancel"));
    return v;
  }, {{10, 10}, {60, 10}});
}

TEST(Harness, FindsNodesByIdAndTapsThem) {
  Harness h;
  h.push_layer(buttons());
  h.settle();
  ASSERT_NE(h.find("cancel"), nullptr);
  EXPECT_EQ(h.find("missing"), nullptr);
  EXPECT_EQ(h.centre_of("cancel"), (std::pair{80.0f, 20.0f}));
  ASSERT_TRUE(h.tap_on("cancel"));
  // The posted message waits in the queue until a frame routes it to the state.
  core::MessageList queued = h.take_queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(core::message_cast<Named>(*queued[0])->name, "pressed");
  h.tap(20, 20);
  h.frame();
  ASSERT_EQ(h.state().handled_of<Named>().size(), 1u);
  EXPECT_EQ(h.state().handled_of<Named>()[0]->name, "pressed");
  EXPECT_EQ(h.log()->take(), (std::vector<std::string>{"shortcut0", "shortcut0", "shortcut0", "shortcut0", "app:pressed"}));
}

TEST(Harness, ShapesOfANodeAreInDevicePixelsWithTheThemesLook) {
  Harness h({.window = std::pair{200, 100}, .scale = 2.0f});
  h.push_layer(buttons());
  h.settle();
  const std::vector<draw::Shape> shapes = h.shapes_of("cancel");
  ASSERT_EQ(shapes.size(), 1u);
  // At scale 2: (60, 10) logical pixels, 40 x 20 → (120, 20), 80 x 40 device pixels.
  EXPECT_EQ((std::array<int, 4>{shapes[0].x, shapes[0].y, shapes[0].w, shapes[0].h}),
            (std::array<int, 4>{120, 20, 80, 40}));
  EXPECT_EQ(shapes[0].color_primary, core::Theme::dark().style(core::StyleSpec{1, 0, {}}, core::kNormal).fill);
  // The layer presents the same shape once its fade-in has ended.
  const draw::ShapeBuffer* presented = h.presented(*h.layer("ui"));
  ASSERT_NE(presented, nullptr);
  ASSERT_EQ(presented->shapes.size(), 2u);
  EXPECT_EQ(presented->shapes[1], shapes[0]);
}

TEST(Harness, ScriptedDialogsAnswerInOrder) {
  Harness h;
  h.push_layer(buttons());
  h.settle();
  h.platform().answer_pick_files({"/tmp/pictures/first.png"});
  for (int i = 0; i < 2; ++i) {
    h.tap(20, 20);
    h.now += 100ms;
    h.tap(20, 20);
    h.now += 1s;
  }
  h.frame();
  std::vector<std::string> names;
  for (const Named* n : h.state().handled_of<Named>()) names.push_back(n->name);
  // Each first tap presses; each double tap asks for a file: the scripted one,
  // then none left: cancelled.
  EXPECT_EQ(names, (std::vector<std::string>{"pressed", "first.png", "pressed", "cancelled"}));
  ASSERT_EQ(h.platform().dialogs.size(), 2u);
  EXPECT_EQ(std::get<core::PickFilesDialog>(h.platform().dialogs[0]).extensions, (std::vector<std::string>{"png"}));
}

TEST(Harness, TextGoesToTheFocusedNodeWhichShowsItsFocus) {
  Harness h;
  h.push_layer(buttons());
  h.settle();
  h.tap(70, 20);
  h.type("ab");
  h.type("c");
  auto* cancel = static_cast<Button*>(h.find("cancel")->widget.get());
  EXPECT_EQ(cancel->typed, "abc");
  EXPECT_EQ(static_cast<Button*>(h.find("ok")->widget.get())->typed, "");
  h.settle();
  EXPECT_EQ(h.shapes_of("cancel").size(), 2u) << "the focus mark";
  EXPECT_EQ(h.shapes_of("ok").size(), 1u);
}

}  // namespace
}  // namespace toolkit::testing
