// Framing in the running program (Xvfb and lavapipe), driven with the mouse
// and the keyboard through the X server: the start-up model lies wholly
// inside its panel; after zooming out with the wheel, the panel's frame
// button and Shift+C each bring the model back, framed to about half the
// panel or more; a panel switched to the UV view shows the unit square
// framed, and the wheel pans it.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/viewport/camera_scene.hpp"
#include "launcher/callbacks.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the process helper) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;

// A rectangle of window pixels, from (x0, y0) to (x1, y1) exclusive.
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

Rect rect_of(const tk::Node& node) {
  const int x0 = node.layout.absolute.x / tk::kLuPixel, y0 = node.layout.absolute.y / tk::kLuPixel;
  return {x0, y0, x0 + node.layout.size.x / tk::kLuPixel, y0 + node.layout.size.y / tk::kLuPixel};
}

// The chain of nodes from `node` down to the node with id hash `hash`
// (both included); empty when it is not in the subtree.
bool path_to(const tk::Node& node, std::uint64_t hash, std::vector<const tk::Node*>& path) {
  path.push_back(&node);
  if (node.id_hash == hash) return true;
  for (const tk::Node& c : node.children)
    if (path_to(c, hash, path)) return true;
  path.pop_back();
  return false;
}

// The panel's corner controls (the navigation widget and the buttons beside
// the frame button), which lie over the picture and are no part of it.
std::optional<Rect> corner_controls(const tk::Node& panel) {
  std::vector<const tk::Node*> path;
  if (!path_to(panel, tk::Node().with_id("camera_frame_reset").id_hash, path) || path.size() < 3) return std::nullopt;
  return rect_of(*path[path.size() - 3]);
}

bool differs(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int ca = static_cast<int>(a >> shift & 0xFFu), cb = static_cast<int>(b >> shift & 0xFFu);
    if (std::abs(ca - cb) > tolerance) return true;
  }
  return false;
}

// Whether a pixel has colour of its own: the model and its textures do, the
// grey background and the white tool cursor over it do not.
bool coloured(std::uint32_t p) {
  const int r = static_cast<int>(p >> 16 & 0xFFu), g = static_cast<int>(p >> 8 & 0xFFu), b = static_cast<int>(p & 0xFFu);
  return std::max({r, g, b}) - std::min({r, g, b}) >= 12;
}

// What a panel shows on the screen: the box around the pixels that differ
// from its background (its most frequent colour), its corner controls left
// out, in window pixels, and the panel's own box.
struct Picture {
  Rect panel;
  // The part of the panel not covered by the status bar along its foot.
  Rect visible;
  std::optional<Rect> content;

  // The content's share of the panel in the direction it fills most.
  double fill() const {
    if (!content) return 0.0;
    return std::max(static_cast<double>(content->width()) / panel.width(),
                    static_cast<double>(content->height()) / panel.height());
  }
  // Whether the content lies in the visible part of the panel without
  // touching its edges (content cut off by the panel reaches them).
  bool inside() const {
    return content && content->x0 > visible.x0 + 1 && content->y0 > visible.y0 + 1 &&
           content->x1 < visible.x1 - 1 && content->y1 < visible.y1 - 1;
  }
};

std::string describe(const Picture& p) {
  char text[200];
  if (!p.content) return "nothing shown";
  std::snprintf(text, sizeof text, "content (%d, %d)-(%d, %d) in the panel (%d, %d)-(%d, %d), visible to %d: fill %.3f",
                p.content->x0, p.content->y0, p.content->x1, p.content->y1, p.panel.x0, p.panel.y0, p.panel.x1,
                p.panel.y1, p.visible.y1, p.fill());
  return text;
}

Picture picture_of(UiApp& app, const testing::ScreenImage& image, const tk::Node& node) {
  Picture out{rect_of(node), rect_of(node), std::nullopt};
  // The status bar lies over the panel's foot: what is seen of the panel
  // ends where it begins.
  if (const tk::Node* status = testing::find_node(app, "status_bar")) {
    const Rect bar = rect_of(*status);
    if (bar.y0 > out.visible.y0 && bar.y0 < out.visible.y1) out.visible.y1 = bar.y0;
  }
  const std::optional<Rect> skip = corner_controls(node);
  auto counted = [&](int x, int y) { return !skip || !skip->contains(x, y); };
  std::map<std::uint32_t, std::size_t> counts;
  for (int y = out.visible.y0; y < out.visible.y1; ++y)
    for (int x = out.visible.x0; x < out.visible.x1; ++x)
      if (auto p = image.at(x, y); p && counted(x, y)) ++counts[*p];
  if (counts.empty()) return out;
  const std::uint32_t background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  Rect box{out.visible.x1, out.visible.y1, out.visible.x0, out.visible.y0};
  bool any = false;
  for (int y = out.visible.y0; y < out.visible.y1; ++y)
    for (int x = out.visible.x0; x < out.visible.x1; ++x)
      if (auto p = image.at(x, y); p && counted(x, y) && differs(*p, background, 12) && coloured(*p)) {
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        any = true;
      }
  if (any) out.content = box;
  return out;
}

// The program driven by a list of steps, one after another, once it shows
// the demonstration document: each step acts once (its input goes through
// the X server; an act that cannot act yet is asked again next frame), then
// the program gets frames until its panel cameras have rested for a few;
// the step's look then reads the screen.
class FramingRun {
 public:
  struct Step {
    const char* what;
    std::function<bool(UiApp&, testing::XInput&)> act;  // false: not yet possible
    std::function<void(UiApp&, const Picture&)> look;
  };

  explicit FramingRun(std::vector<Step> steps) : steps_(std::move(steps)) {}

  // Runs the program to the end of the steps (a failure when it stopped
  // before).
  void run() {
    std::vector<testing::Step> steps;
    for (const Step& st : steps_) {
      steps.push_back([&st](CallbackState& s, testing::StepRun& run, int f) {
        if (f == 0) std::fprintf(stderr, "%s\n", st.what);
        if (!st.act || st.act(s.app, *run.input)) return true;
        if (f > 300) run.failure = std::string("could not ") + st.what;
        return false;
      });
      steps.push_back(settle(st));
    }
    testing::StepOptions options;
    options.validation = true;
    options.max_frames = 6000;
    EXPECT_TRUE(testing::run_steps(steps, std::move(options)));
  }

 private:
  static bool cameras_rest(core::state::State& state) {
    for (auto& panel : state.model.layout.panels)
      if (!core::state::viewport::panel_runtime(panel).controller.is_idle()) return false;
    return true;
  }

  // Frames after the step's act until the cameras have rested for ten (the
  // wheel and the key reach the program a frame or two later; a travel then
  // takes a fifth of a second), then the step's look.
  static testing::Step settle(const Step& st) {
    auto rested_at = std::make_shared<int>(-1);
    return [&st, rested_at](CallbackState& s, testing::StepRun& run, int f) {
      if (f == 0) *rested_at = -1;
      if (!cameras_rest(s.app.state())) *rested_at = -1;
      else if (*rested_at < 0) *rested_at = f;
      if (f > 1500) {
        run.failure = std::string("the cameras never came to rest after: ") + st.what;
        return false;
      }
      if (f < 10 || *rested_at < 0 || f - *rested_at < 10) return false;
      if (st.look) {
        const tk::Node* panel = testing::find_node(s.app, "v0");
        const testing::ScreenImage image = run.screen();
        if (panel && !image.pixels.empty()) {
          const Picture picture = picture_of(s.app, image, *panel);
          std::fprintf(stderr, "  %s\n", describe(picture).c_str());
          st.look(s.app, picture);
        } else {
          ADD_FAILURE() << "no panel to look at after: " << st.what;
        }
      }
      return true;
    };
  }

  std::vector<Step> steps_;
};

// The centre of the node with id `id`, in window pixels.
std::optional<std::pair<float, float>> centre_of(UiApp& app, std::string_view id) {
  const tk::Node* node = testing::find_node(app, id);
  if (!node) return std::nullopt;
  return testing::centre_of(*node);
}

// Where the pointer waits while the screen is read: just outside the
// panel's top-left corner, still over the window (which keeps the keyboard)
// but away from the panel, whose tool cursor follows the pointer.
void park_pointer(UiApp& app, testing::XInput& input) {
  if (const tk::Node* panel = testing::find_node(app, "v0")) {
    const Rect r = rect_of(*panel);
    input.move(static_cast<float>(std::max(r.x0 - 4, 1)), static_cast<float>(std::max(r.y0 - 4, 1)));
  }
}

// Zooms out with the wheel over the middle of the panel.
bool zoom_out(UiApp& app, testing::XInput& input) {
  const auto centre = centre_of(app, "v0");
  if (!centre) return false;
  input.move(centre->first, centre->second);
  input.wheel(12);
  park_pointer(app, input);
  return true;
}

// Clicks the middle of the node `find` gives, once there is one, and parks
// the pointer.
std::function<bool(UiApp&, testing::XInput&)> click_on(std::function<const tk::Node*(UiApp&)> find) {
  return [find](UiApp& app, testing::XInput& input) {
    const tk::Node* node = find(app);
    if (!node) return false;
    const auto [x, y] = testing::centre_of(*node);
    input.press(x, y);
    input.release(x, y);
    park_pointer(app, input);
    return true;
  };
}

// The View inspector's "UV View" choice, while the inspector is open.
const tk::Node* uv_view_choice(UiApp& app) {
  const tk::Node* inspector = testing::find_node(app, "viewport_inspector");
  return inspector ? testing::find_text(*inspector, "UV View") : nullptr;
}

// Framed, the model's bounding sphere fits the panel's height with a margin
// of 1.2: the model's own box then covers about half the panel or more in
// one direction and reaches none of its edges.
constexpr double kFramedFill = 0.45;

TEST(WindowFraming, TheStartUpModelLiesWhollyInsideItsPanel) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<Picture> start;
  FramingRun run({
      {"look at the start-up model",
       [](UiApp& app, testing::XInput& input) {
         park_pointer(app, input);
         return true;
       },
       [&](UiApp&, const Picture& p) { start = p; }},
  });
  run.run();
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->inside()) << describe(*start);
  EXPECT_GT(start->fill(), kFramedFill) << describe(*start);
}

TEST(WindowFraming, TheFrameButtonAndItsKeyBringTheModelBackAfterZoomingOut) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<Picture> zoomed, framed, zoomed_again, keyed;
  FramingRun run({
      {"zoom out with the wheel", zoom_out, [&](UiApp&, const Picture& p) { zoomed = p; }},
      {"click the frame button",
       [](UiApp& app, testing::XInput& input) {
         const auto button = centre_of(app, "camera_frame_reset");
         if (!button) return false;
         input.press(button->first, button->second);
         input.release(button->first, button->second);
         park_pointer(app, input);
         return true;
       },
       [&](UiApp&, const Picture& p) { framed = p; }},
      {"zoom out again", zoom_out, [&](UiApp&, const Picture& p) { zoomed_again = p; }},
      {"press Shift+C",
       [](UiApp&, testing::XInput& input) {
         input.key(XK_c, {XK_Shift_L});
         return true;
       },
       [&](UiApp&, const Picture& p) { keyed = p; }},
  });
  run.run();
  ASSERT_TRUE(zoomed && framed && zoomed_again && keyed);
  EXPECT_TRUE(framed->inside()) << "the frame button: " << describe(*framed);
  EXPECT_GT(framed->fill(), kFramedFill) << "the frame button: " << describe(*framed);
  // The button had work to do: after the wheel the model was either cut by
  // the panel (the start-up view, when it was not framed) or small in it.
  EXPECT_TRUE(!zoomed->inside() || zoomed->fill() < 0.6 * framed->fill()) << describe(*zoomed);
  EXPECT_LT(zoomed_again->fill(), 0.6 * framed->fill()) << "the wheel zoomed out: " << describe(*zoomed_again);
  EXPECT_TRUE(keyed->inside()) << "Shift+C: " << describe(*keyed);
  EXPECT_GT(keyed->fill(), kFramedFill) << "Shift+C: " << describe(*keyed);
}

TEST(WindowFraming, APanelSwitchedToTheUvViewShowsTheUnitSquareFramed) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<Picture> uv;
  FramingRun run({
      {"open the View inspector", click_on([](UiApp& app) { return testing::find_node(app, "View"); }), nullptr},
      {"choose UV View", click_on(uv_view_choice),
       [&](UiApp& app, const Picture& p) {
         EXPECT_EQ(app.state().model.layout.panels[0].content, core::model::ViewportSceneContent::Uv2d);
         uv = p;
       }},
  });
  run.run();
  ASSERT_TRUE(uv);
  // Framed with a margin of 1.2 about the square: it covers 1 / 1.2 of the
  // panel across its narrower direction (unframed, a tenth of its width).
  EXPECT_TRUE(uv->inside()) << describe(*uv);
  EXPECT_NEAR(uv->fill(), 1 / 1.2, 0.05) << describe(*uv);
}

// The wheel over a UV panel pans it: the picture moves 40 pixels a notch,
// as a scrolled page does (turned towards the user, what lies below comes
// into view and the picture moves up), and back again when turned the other
// way; a tilting wheel moves it sideways the same way.
TEST(WindowFraming, TheWheelPansTheUvViewFortyPixelsANotch) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  std::optional<Picture> uv, turned, back, tilted_left, tilted_right;
  std::optional<mathlib::camera::Camera2D> uv_camera, turned_camera;
  // Notches of the wheel (or of its tilt) with the pointer over the
  // panel's middle, then the pointer parked away from the picture.
  auto wheel = [](int clicks, bool tilt) {
    return [clicks, tilt](UiApp& app, testing::XInput& input) {
      const auto centre = centre_of(app, "v0");
      if (!centre) return false;
      input.move(centre->first, centre->second);
      if (tilt) input.tilt_wheel(clicks);
      else input.wheel(clicks);
      park_pointer(app, input);
      return true;
    };
  };
  auto camera_2d = [](UiApp& app) { return app.state().model.layout.panels[0].camera_2d.camera; };
  FramingRun run({
      {"open the View inspector", click_on([](UiApp& app) { return testing::find_node(app, "View"); }), nullptr},
      {"choose UV View", click_on(uv_view_choice),
       [&](UiApp& app, const Picture& p) {
         uv = p;
         uv_camera = camera_2d(app);
       }},
      {"turn the wheel three notches towards the user", wheel(3, false),
       [&](UiApp& app, const Picture& p) {
         turned = p;
         turned_camera = camera_2d(app);
       }},
      {"turn it three notches back", wheel(-3, false), [&](UiApp&, const Picture& p) { back = p; }},
      {"tilt it two notches left", wheel(-2, true), [&](UiApp&, const Picture& p) { tilted_left = p; }},
      {"tilt it two notches right", wheel(2, true), [&](UiApp&, const Picture& p) { tilted_right = p; }},
  });
  run.run();
  ASSERT_TRUE(uv && turned && back && tilted_left && tilted_right && uv_camera && turned_camera);
  ASSERT_TRUE(uv->content && turned->content && back->content && tilted_left->content && tilted_right->content);
  // The framed square lies inside the panel: its lower and side edges show
  // how far it moved (the upper one may go past the panel's top).
  EXPECT_NEAR(turned->content->y1 - uv->content->y1, -120, 3) << describe(*turned);
  EXPECT_NEAR(turned->content->x0 - uv->content->x0, 0, 3) << describe(*turned);
  EXPECT_NE(turned_camera->position, uv_camera->position) << "the UV camera moved";
  EXPECT_FLOAT_EQ(turned_camera->size, uv_camera->size) << "the wheel does not zoom the UV view";
  EXPECT_NEAR(back->content->y1, uv->content->y1, 3) << describe(*back);
  EXPECT_NEAR(back->content->x0, uv->content->x0, 3) << describe(*back);
  // Sideways, 80 pixels each way and no move up or down: tilted left, what
  // lies to the left comes into view and the picture moves right.
  EXPECT_NEAR(tilted_left->content->x0 - back->content->x0, 80, 3) << describe(*tilted_left);
  EXPECT_NEAR(tilted_right->content->x0 - tilted_left->content->x0, -80, 3) << describe(*tilted_right);
  EXPECT_NEAR(tilted_left->content->y1, back->content->y1, 3) << describe(*tilted_left);
  EXPECT_NEAR(tilted_right->content->y1, back->content->y1, 3) << describe(*tilted_right);
}

}  // namespace
}  // namespace launcher
