// A user manages the scene and the views with the mouse (the X server's
// pointer) in the running program (Xvfb and lavapipe): opens the Scene inspector, mutes the demo
// model's surface with its Mute button (the document's surface is muted and
// counts as hidden, the warning offers Show All, which shows it again), then
// opens the View inspector and switches the panel to the UV view (the
// layout's panel shows the UV layout and the inspector its settings). With
// a square in front of the model, what Mute, Show All and Solo change, and
// their undo and redo, shows on the screen in the next frames; so does what
// the tools' buttons that hide and show the model's triangles change.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "filesys/persistent_file.hpp"
#include "launcher/callbacks.hpp"
#include "mathlib/camera/camera.hpp"
#include "ui/panels/scene/surface_entry.hpp"
#include "run_program.hpp"
#include "stroke_driver.hpp"
// X11's headers (through the helpers below) define macros such as `None`:
// after every header of ours.
#include "program_process.hpp"
#include "x_input.hpp"
#include "x_steps.hpp"

namespace launcher {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using testing::act;
using testing::click;
using testing::click_text;
using testing::key;
using testing::Step;
using testing::StepRun;
using testing::wait;

TEST(WindowScene, MutingASurfaceAndSwitchingAPanelToTheUvViewWithTheMouse) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;

  bool muted = false, hidden = false, shown_again = false;
  std::optional<core::model::ViewportSceneContent> content;
  bool uv_settings = false;
  auto surface = [](UiApp& app) -> const core::model::MeshSurface* {
    const auto& s = app.state().model.surfaces.surfaces;
    return s.empty() ? nullptr : &s[0];
  };
  // The user's clicks, each followed by ten frames for the interface to
  // settle, and the test's looks between them.
  const std::vector<Step> steps = testing::settled({
      click("Scene"),
      click_text("outliner", "Mute"),
      act([&](CallbackState& s, StepRun&) {
        const auto* m = surface(s.app);
        muted = m && m->visibility_mute;
        hidden = m && !core::model::surface::is_effectively_visible(*m);
      }),
      click("showallbtn"),
      act([&](CallbackState& s, StepRun&) {
        const auto* m = surface(s.app);
        shown_again = m && !m->visibility_mute && core::model::surface::is_effectively_visible(*m);
      }),
      click("View"),
      click_text("viewport_inspector", "UV View"),
      act([&](CallbackState& s, StepRun&) {
        const auto& panels = s.app.state().model.layout.panels;
        if (!panels.empty()) content = panels[0].content;
        uv_settings = testing::find_node(s.app, "uv_settings_inspector") != nullptr;
      }),
  });
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  EXPECT_TRUE(muted) << "the Mute button mutes the document's surface";
  EXPECT_TRUE(hidden) << "a muted surface is not shown";
  EXPECT_TRUE(shown_again) << "Show All shows it again";
  EXPECT_EQ(content, core::model::ViewportSceneContent::Uv2d);
  EXPECT_TRUE(uv_settings) << "the View inspector lists the UV settings";
}

// A square centred at `centre` in the plane of the unit vectors `a` and `b`,
// `half` world units from its centre to each side: an OBJ file's text. Its
// triangles turn counter-clockwise as seen from the side that a x b points
// to; every corner has the UV (0.5, 0.5), so the square shows one texel's
// colour.
std::string square_obj(mathlib::Vec3 centre, mathlib::Vec3 a, mathlib::Vec3 b, float half) {
  std::string out;
  for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, std::pair{1.0f, -1.0f}, std::pair{1.0f, 1.0f},
                             std::pair{-1.0f, 1.0f}}) {
    const mathlib::Vec3 p = centre + a * (x * half) + b * (y * half);
    out += "v " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
  }
  out += "vt 0.5 0.5\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\n";
  return out;
}

// Coordinate `i` (0 x, 1 y, 2 z) of `v`.
float& coordinate(mathlib::Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The screen pixels at most `half` pixels from (cx, cy) along each axis.
struct Box {
  int cx = 0, cy = 0, half = 30;

  int count() const { return (2 * half + 1) * (2 * half + 1); }
  template <class F>
  void each(F f) const {
    for (int y = cy - half; y <= cy + half; ++y)
      for (int x = cx - half; x <= cx + half; ++x) f(x, y);
  }
};

// Channel `shift` (16 red, 8 green, 0 blue) of a screen pixel.
int channel(std::uint32_t p, int shift) { return static_cast<int>(p >> shift & 0xFFu); }

// The pixels of `box` whose colour differs between `a` and `b` by more than
// 12 (of 255) in some channel.
std::size_t changed_pixels(const testing::ScreenImage& a, const testing::ScreenImage& b, const Box& box) {
  std::size_t n = 0;
  box.each([&](int x, int y) {
    const auto p = a.at(x, y), q = b.at(x, y);
    if (!p || !q) return;
    for (const int shift : {0, 8, 16})
      if (std::abs(channel(*p, shift) - channel(*q, shift)) > 12) {
        ++n;
        return;
      }
  });
  return n;
}

// The share of `box`'s pixels within 12 (of 255) of the box's median colour,
// channel by channel: near 1 over one flat colour, far lower over the
// demonstration model's texture.
float uniform_share(const testing::ScreenImage& image, const Box& box) {
  std::vector<std::uint32_t> pixels;
  box.each([&](int x, int y) {
    if (const auto p = image.at(x, y)) pixels.push_back(*p);
  });
  if (pixels.empty()) return 0.0f;
  int median[3] = {};
  for (int c = 0; c < 3; ++c) {
    std::vector<int> values;
    for (const std::uint32_t p : pixels) values.push_back(channel(p, 8 * c));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    median[c] = values[values.size() / 2];
  }
  std::size_t near = 0;
  for (const std::uint32_t p : pixels) {
    bool close = true;
    for (int c = 0; c < 3; ++c) close = close && std::abs(channel(p, 8 * c) - median[c]) <= 12;
    near += close ? 1 : 0;
  }
  return static_cast<float>(near) / static_cast<float>(pixels.size());
}

// The pixels of `box` that are reddish in `now` and were not in `before`.
std::size_t new_red_pixels(const testing::ScreenImage& now, const testing::ScreenImage& before, const Box& box) {
  return testing::new_red_pixels(now, before, box.cx - box.half, box.cy - box.half, box.cx + box.half + 1,
                                 box.cy + box.half + 1);
}

// The steps that import a square just in front of the demonstration model
// and give it the model's texture set. The square covers the 3D panel's
// middle (`middle` gets the box of pixels there) in the plane of the face of
// the model's box that the camera looks at most squarely, a hair inside the
// box, where the ray through the panel's middle crosses that face: in front
// of the model there, and inside the model's box, so that no camera's depth
// range changes when the square comes or goes (which would draw the view
// afresh by itself). `half` is its half side in pixels as it would show
// facing the camera; seen at a slant it shows a little smaller.
std::vector<Step> import_square(const testing::IsolatedUser& user, float half_pixels, Box& middle) {
  return {
      [&user, half_pixels, &middle](CallbackState& s, StepRun& run, int) {
        const tk::Node* panel = testing::find_node(s.app, "v0");
        if (!panel) {
          run.failure = "no 3D panel";
          return true;
        }
        const auto [x, y] = testing::centre_of(*panel);
        middle.cx = static_cast<int>(x);
        middle.cy = static_cast<int>(y);
        core::state::State& state = s.app.state();
        core::state::viewport::PanelCameraScene scene(state.model.layout.panels[0], state.render.viewports[0],
                                                      state.model);
        const auto size = scene.viewport_size();
        const auto hit = scene.pick(static_cast<float>(size.width) / 2, static_cast<float>(size.height) / 2);
        const auto bounds = scene.scene_bounds();
        if (!hit || !bounds) {
          run.failure = "no model in the panel's middle";
          return true;
        }
        const mathlib::camera::Camera& camera = state.render.viewports[0].render_camera;
        mathlib::Vec3 ray = *hit - camera.position, eye = camera.position, low = bounds->min, high = bounds->max;
        int axis = 0;
        for (int i = 1; i < 3; ++i)
          if (std::abs(coordinate(ray, i)) > std::abs(coordinate(ray, axis))) axis = i;
        const float inset = 0.01f * (coordinate(high, axis) - coordinate(low, axis));
        const float face = coordinate(ray, axis) < 0 ? coordinate(high, axis) - inset : coordinate(low, axis) + inset;
        const float t = (face - coordinate(eye, axis)) / coordinate(ray, axis);
        const mathlib::Vec3 centre = camera.position + ray * t;
        mathlib::Vec3 a{}, b{};
        coordinate(a, (axis + 1) % 3) = 1;
        coordinate(b, (axis + 2) % 3) = 1;
        if (coordinate(ray, axis) > 0) std::swap(a, b);  // a x b towards the camera
        const mathlib::camera::Viewport pixels{panel->layout.size.x / tk::kLuPixel, panel->layout.size.y / tk::kLuPixel};
        const float half = half_pixels * mathlib::camera::world_units_per_pixel(camera, centre, pixels);
        bool inside = t > 0 && t <= 1;
        for (const float u : {-half, half})
          for (const float v : {-half, half}) {
            mathlib::Vec3 p = centre + a * u + b * v;
            for (int i = 0; i < 3; ++i)
              inside = inside && coordinate(p, i) >= coordinate(low, i) && coordinate(p, i) <= coordinate(high, i);
          }
        if (!inside) {
          run.failure = "no room for the square in front of the model inside its box";
          return true;
        }
        const std::filesystem::path obj = user.file("meshes/square.obj", square_obj(centre, a, b, half));
        s.app.driver().post(
            editor::box_editor_action(editor::ImportMeshSurface{filesys::PersistentFile::file_system(obj)}));
        return true;
      },
      [](CallbackState& s, StepRun& run, int f) {
        if (s.app.state().model.surfaces.surfaces.size() >= 2) return true;
        if (f > 300) run.failure = "the square was not imported";
        return false;
      },
      act([](CallbackState& s, StepRun&) {
        s.app.driver().post(editor::box_editor_action(editor::AssignTextureSetToSurface{0, 1}));
      }),
  };
}

// With a square in front of the demonstration model (`import_square`), the
// user works the Scene inspector with the mouse and undoes and redoes with
// the keyboard; a few frames after each input the screen shows what it did,
// compared with the screen read back earlier in the same run: the imported
// square, given the model's texture set, shows in that set's colour; Mute on
// the square shows the model as it was before the square came, undo shows
// the square again and redo hides it; Show All shows it; Solo on the model
// hides it, and a stroke across the middle then shows on the model; undoing
// the stroke and the solo shows the square again, redoing both the painted
// model. (Before, the pick map that says which surface each pixel shows was
// drawn again only when something else asked: the view kept showing what
// these actions had changed.)
TEST(WindowScene, MuteShowAllAndSoloShowInTheNextFramesWithTheirUndoAndRedo) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  // Frames from an input to the picture of what it did: the input reaches
  // the program in the next frame or the one after, and what it changed
  // must show right after.
  constexpr int kFrames = 4;
  // The panel's middle with the Scene inspector closed (`wide`) and open.
  Box wide, middle;
  float off_x = 0, off_y = 0;  // outside the panel, where the pointer rests after the stroke
  struct Pictures {
    std::optional<testing::ScreenImage> model_alone, imported, before, muted, mute_undone, mute_redone, all_shown,
        soloed, painted, stroke_undone, solo_undone, solo_redone, stroke_redone;
  } seen;
  auto picture = [&seen](std::optional<testing::ScreenImage> Pictures::*slot) {
    return act([&seen, slot](CallbackState&, StepRun& run) { seen.*slot = run.screen(); });
  };
  auto switch_of = [](std::size_t surface, std::string text) {
    return testing::steps_from([surface, text](CallbackState& s, StepRun&) {
      const auto& surfaces = s.app.state().model.surfaces.surfaces;
      const std::string entry = surface < surfaces.size()
                                    ? ui::panels::scene::surface_entry_id(surfaces[surface].serial.value())
                                    : std::string("no surface");
      return std::vector<Step>{click_text(entry, text), wait(kFrames)};
    });
  };
  // The panel's middle as it is laid out now, where the stroke runs.
  auto measure_panel = [&] {
    return act([&](CallbackState& s, StepRun& run) {
      if (const tk::Node* panel = testing::find_node(s.app, "v0")) {
        std::tie(run.cx, run.cy) = testing::centre_of(*panel);
        middle.cx = static_cast<int>(run.cx);
        middle.cy = static_cast<int>(run.cy);
        off_x = static_cast<float>((panel->layout.absolute.x + panel->layout.size.x) / tk::kLuPixel + 20);
        off_y = run.cy;
      }
    });
  };
  const auto undo = [] { return key(XK_z, {XK_Control_L}); };
  const auto redo = [] { return key(XK_z, {XK_Control_L, XK_Shift_L}); };

  std::vector<Step> steps = {
      act([](CallbackState& s, StepRun&) { testing::choose_brush_colour(s.app, {1, 0, 0, 1}); }),
      click("Scene"),
      wait(10),
      measure_panel(),
      picture(&Pictures::model_alone),
      // Closed again while the square comes in: the panel takes the
      // window's width, and opening the inspector afterwards narrows it,
      // which draws the view afresh whatever came before.
      click("Scene"),
      wait(10),
  };
  for (Step& step : import_square(user, 60.0f, wide)) steps.push_back(std::move(step));
  const std::vector<Step> rest = {
      wait(kFrames),
      picture(&Pictures::imported),
      click("Scene"),
      wait(10),
      measure_panel(),
      picture(&Pictures::before),
      switch_of(1, "Mute"),
      picture(&Pictures::muted),
      undo(),
      wait(kFrames),
      picture(&Pictures::mute_undone),
      redo(),
      wait(kFrames),
      picture(&Pictures::mute_redone),
      click("showallbtn"),
      wait(kFrames),
      picture(&Pictures::all_shown),
      switch_of(0, "Solo"),
      picture(&Pictures::soloed),
      testing::stroke(),
      act([&](CallbackState&, StepRun& run) { run.input->move(off_x, off_y); }),
      wait(10),
      picture(&Pictures::painted),
      undo(),
      wait(kFrames),
      picture(&Pictures::stroke_undone),
      undo(),
      wait(kFrames),
      picture(&Pictures::solo_undone),
      redo(),
      wait(kFrames),
      picture(&Pictures::solo_redone),
      redo(),
      wait(kFrames),
      picture(&Pictures::stroke_redone),
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(seen.stroke_redone) << "the program never got through the steps";

  // Within a twentieth of the box: the same picture but for the brush's
  // outline and a few pixels at the square's edges.
  const std::size_t same = static_cast<std::size_t>(middle.count() / 20);
  auto changed = [&](const std::optional<testing::ScreenImage>& a, const std::optional<testing::ScreenImage>& b) {
    return changed_pixels(*a, *b, middle);
  };
  std::fprintf(stderr,
               "flat share: model %.3f, imported %.3f, before %.3f; of %d pixels changed: muted %zu, undone %zu, "
               "redone %zu, all shown %zu, soloed %zu\n",
               uniform_share(*seen.model_alone, middle), uniform_share(*seen.imported, wide),
               uniform_share(*seen.before, middle), middle.count(), changed(seen.before, seen.muted),
               changed(seen.before, seen.mute_undone), changed(seen.muted, seen.mute_redone),
               changed(seen.before, seen.all_shown), changed(seen.model_alone, seen.soloed));
  ASSERT_LT(uniform_share(*seen.model_alone, middle), 0.6f) << "the model's texture is no flat colour";
  EXPECT_GT(uniform_share(*seen.imported, wide), 0.9f) << "the imported square shows in its texture set's colour";
  ASSERT_GT(uniform_share(*seen.before, middle), 0.9f) << "the square covers the panel's middle";
  EXPECT_GT(changed(seen.before, seen.muted), static_cast<std::size_t>(middle.count() / 2))
      << "Mute hides the square";
  EXPECT_LT(changed(seen.model_alone, seen.muted), same) << "and shows the model as it was before the square came";
  EXPECT_LT(changed(seen.before, seen.mute_undone), same) << "undo shows the square again";
  EXPECT_LT(changed(seen.muted, seen.mute_redone), same) << "redo hides it again";
  EXPECT_LT(changed(seen.before, seen.all_shown), same) << "Show All shows it again";
  EXPECT_LT(changed(seen.model_alone, seen.soloed), same) << "Solo on the model hides the square";
  const std::size_t painted = new_red_pixels(*seen.painted, *seen.soloed, middle);
  EXPECT_GT(painted, 300u) << "the stroke shows on the soloed model where the square was";
  EXPECT_LT(changed(seen.soloed, seen.stroke_undone), same) << "undo takes the stroke off";
  EXPECT_LT(changed(seen.before, seen.solo_undone), same) << "undoing the solo shows the square again";
  EXPECT_LT(changed(seen.soloed, seen.solo_redone), same) << "redoing it hides the square";
  EXPECT_GE(new_red_pixels(*seen.stroke_redone, *seen.soloed, middle), painted * 9 / 10)
      << "and redoing the stroke paints the model again";
}

// Finds the node with id `id`, or the label showing `text` inside the node
// with id `within`.
std::function<const tk::Node*(UiApp&)> by_id(std::string id) {
  return [id = std::move(id)](UiApp& app) { return testing::find_node(app, id); };
}
std::function<const tk::Node*(UiApp&)> by_text(std::string within, std::string text) {
  return [within = std::move(within), text = std::move(text)](UiApp& app) {
    return testing::find_text(app, within, text);
  };
}

// A step that turns the mouse wheel over the scrolling node with id `area`,
// a notch every few frames, until the node that `find` gives shows whole
// inside it, as a hand scrolls to a button before clicking it. The run fails
// when it does not within 300 frames.
Step scrolled_to(std::string area, std::function<const tk::Node*(UiApp&)> find) {
  return [area = std::move(area), find = std::move(find)](CallbackState& s, StepRun& run, int f) {
    const tk::Node* box = testing::find_node(s.app, area);
    const tk::Node* target = find(s.app);
    if (box && target) {
      const std::int64_t top = box->layout.absolute.y, bottom = top + box->layout.size.y;
      const std::int64_t y0 = target->layout.absolute.y, y1 = y0 + target->layout.size.y;
      if (y0 >= top && y1 <= bottom) return true;
      if (f % 5 == 0) {
        const auto [x, y] = testing::centre_of(*box);
        run.input->move(x, y);
        run.input->wheel(y1 > bottom ? 1 : -1);
      }
    }
    if (f > 300) run.failure = "never scrolled to what is wanted in " + area;
    return false;
  };
}

// The user picks the Partial Visibility tool and works the Visibility
// buttons of its settings with the mouse (scrolling to them first), undoing
// and redoing with the keyboard; a few frames after each input the screen
// shows what it did, compared with the screen read back earlier in the same
// run: Hide All takes the demonstration model off the panel's middle, undo
// shows it again and redo hides it; Show All shows it; Invert hides it and
// Invert again shows it. With the Triangle Selection tool, Clear Selection
// and then Hide Unselected hide it too, and undo shows it. (Before, a model
// shown again by Show All or Invert showed without its colours until
// something else redrew the view: the pick map, which says which surface
// and texel each pixel shows, still said nothing was there.)
TEST(WindowScene, HidingAndShowingTrianglesShowInTheNextFramesWithTheirUndoAndRedo) {
  QUODA_REQUIRE_DISPLAY();
  testing::IsolatedUser user;
  constexpr int kFrames = 4;
  Box middle;
  struct Pictures {
    std::optional<testing::ScreenImage> before, hidden, hide_undone, hide_redone, all_shown, inverted, inverted_back,
        cleared, unselected_hidden, unselected_undone;
  } seen;
  auto picture = [&seen](std::optional<testing::ScreenImage> Pictures::*slot) {
    return act([&seen, slot](CallbackState&, StepRun& run) { seen.*slot = run.screen(); });
  };
  std::vector<Step> steps = {
      click("Tool"),
      wait(10),
      scrolled_to("tool_resource_gallery_scroll_container", by_id("tool::partial_visibility")),
      click("tool::partial_visibility"),
      wait(10),
      act([&](CallbackState& s, StepRun&) {
        if (const tk::Node* panel = testing::find_node(s.app, "v0")) {
          const auto [x, y] = testing::centre_of(*panel);
          middle.cx = static_cast<int>(x);
          middle.cy = static_cast<int>(y);
        }
      }),
      picture(&Pictures::before),
  };
  // An input, the frames for what it did to show, and the picture then.
  auto then = [&steps, &picture](std::vector<Step> input, std::optional<testing::ScreenImage> Pictures::*slot) {
    for (Step& step : input) steps.push_back(std::move(step));
    steps.push_back(wait(kFrames));
    steps.push_back(picture(slot));
  };
  // A click on the button labelled `text` of the settings page `page`,
  // scrolled to first.
  auto press = [](const std::string& page, const std::string& text) {
    return std::vector<Step>{scrolled_to(page, by_text(page, text)), click_text(page, text)};
  };
  const std::string visibility = "partial_visibility_settings", selection = "selection_tool_settings";
  const auto undo = [] { return std::vector<Step>{key(XK_z, {XK_Control_L})}; };
  const auto redo = [] { return std::vector<Step>{key(XK_z, {XK_Control_L, XK_Shift_L})}; };
  then(press(visibility, "Hide All"), &Pictures::hidden);
  then(undo(), &Pictures::hide_undone);
  then(redo(), &Pictures::hide_redone);
  then(press(visibility, "Show All"), &Pictures::all_shown);
  then(press(visibility, "Invert"), &Pictures::inverted);
  then(press(visibility, "Invert"), &Pictures::inverted_back);
  steps.push_back(scrolled_to("tool_resource_gallery_scroll_container", by_id("tool::select")));
  steps.push_back(click("tool::select"));
  steps.push_back(wait(10));
  then(press(selection, "Clear Selection"), &Pictures::cleared);
  then(press(selection, "Hide Unselected"), &Pictures::unselected_hidden);
  then(undo(), &Pictures::unselected_undone);
  testing::StepOptions options;
  options.validation = true;
  ASSERT_TRUE(testing::run_steps(steps, std::move(options)));
  ASSERT_TRUE(seen.unselected_undone) << "the program never got through the steps";

  // Within a twentieth of the box: the same picture but for a few pixels.
  const std::size_t same = static_cast<std::size_t>(middle.count() / 20);
  const std::size_t most = static_cast<std::size_t>(middle.count() / 2);
  auto changed = [&](const std::optional<testing::ScreenImage>& a, const std::optional<testing::ScreenImage>& b) {
    return changed_pixels(*a, *b, middle);
  };
  std::fprintf(stderr,
               "of %d pixels changed: hidden %zu, undone %zu, redone %zu, all shown %zu, inverted %zu, inverted back "
               "%zu, cleared %zu, unselected hidden %zu, undone %zu\n",
               middle.count(), changed(seen.before, seen.hidden), changed(seen.before, seen.hide_undone),
               changed(seen.hidden, seen.hide_redone), changed(seen.before, seen.all_shown),
               changed(seen.hidden, seen.inverted), changed(seen.before, seen.inverted_back),
               changed(seen.before, seen.cleared), changed(seen.cleared, seen.unselected_hidden),
               changed(seen.cleared, seen.unselected_undone));
  EXPECT_GT(changed(seen.before, seen.hidden), most) << "Hide All takes the model off the panel's middle";
  EXPECT_LT(changed(seen.before, seen.hide_undone), same) << "undo shows it again";
  EXPECT_LT(changed(seen.hidden, seen.hide_redone), same) << "redo hides it again";
  EXPECT_LT(changed(seen.before, seen.all_shown), same) << "Show All shows it";
  EXPECT_LT(changed(seen.hidden, seen.inverted), same) << "Invert hides it";
  EXPECT_LT(changed(seen.before, seen.inverted_back), same) << "Invert again shows it";
  EXPECT_GT(changed(seen.cleared, seen.unselected_hidden), most) << "Hide Unselected hides the deselected model";
  EXPECT_LT(changed(seen.hidden, seen.unselected_hidden), same) << "as Hide All did";
  EXPECT_LT(changed(seen.cleared, seen.unselected_undone), same) << "undo shows it again";
}

}  // namespace
}  // namespace launcher
