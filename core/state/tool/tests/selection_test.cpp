/*
 * Checks how the selection and partial visibility tools change the selected and visible flags of
 * an eight-triangle mesh, writing the states before and after as short strings. A test builds a
 * scene, writes the starting states, sends pointer samples to a tool and reads the states back
 * from the same surface; one test calls the selection function directly instead. The scene offers
 * two ways to reach a triangle: brush strokes and clicks read the triangle recorded for a pixel,
 * while area gestures compare projected triangle centres with a drawn outline. The selection
 * gestures also depend on an input state installed beforehand, which supplies Shift and Ctrl. The
 * history step returned at the release is checked too.
 */
#include "core/state/tool/selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/model/model.hpp"
#include "core/state/history/history_recorder.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "tool_fixtures.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using toolkit::core::PlatformInputState;

// Triangle states as a string, one character per triangle: 'S' selected,
// '.' not selected, 'H' hidden and selected, 'h' hidden and not selected.
std::string states_of(const model::MeshSurface& surface) {
  std::string out;
  // Characters follow the order of the source triangles, so position t in a string is source
  // triangle t, the same number that the region sets use.
  for (const model::TriangleState& s : surface.source_triangle_states)
    out += s.visible ? (s.selected ? 'S' : '.') : (s.selected ? 'H' : 'h');
  return out;
}
// Overwrites the first states.size() triangles and leaves later ones as they were. Nothing checks
// the length, so the string must not be longer than the surface's list of states.
void set_states(model::MeshSurface& surface, std::string_view states) {
  for (std::size_t t = 0; t < states.size(); ++t) {
    const char c = states[t];
    // The pair is selected first, visible second. For example 'H' gives {1, 0}; 'h' matches
    // neither test and gives {0, 0}, as would any unknown character.
    surface.source_triangle_states[t] = {static_cast<std::uint8_t>(c == 'S' || c == 'H'),
                                         static_cast<std::uint8_t>(c == 'S' || c == '.')};
  }
}

// The keys held while a gesture presses: an installed input state for the
// whole test, removed again at its end.
struct HeldKeys {
  std::shared_ptr<PlatformInputState> state = std::make_shared<PlatformInputState>();
  // With no arguments this still installs a state, one with no key applied, so a test that needs
  // no modifiers does not depend on what was installed before it.
  explicit HeldKeys(bool shift = false, bool ctrl = false) {
    PlatformInputState::install(state);
    if (shift) state->apply({229, 1, 0});  // the right Shift
    if (ctrl) state->apply({224, 1, 0});   // the left Ctrl
  }
  // The installed state is shared by the process, so leaving it in place would carry held keys
  // into the next test.
  ~HeldKeys() { PlatformInputState::install(nullptr); }
};

ToolPointerSample at(float x, float y, PointerPhase phase) { return fixture::pointer(x, y, phase); }
using fixture::run_gesture;

// A 2 x 2 grid of quads in the world square [0, 1]^2 (z = 0), UVs equal to
// the positions: triangles 2q and 2q + 1 form quad q (row by row from the
// bottom left) and its UV island; all one connected part. View 0 is 101 x
// 101 pixels through identity matrices, so world (x, y) shows at pixel
// ((x + 1) 50, (1 - y) 50): the left column's centres lie between pixels 58
// and 67 across, the right column's between 83 and 92. Its first row shows
// triangles 0, 2 and 4 at pixels 0, 1 and 2; pixel (3, 0) shows nothing.
struct SelectionScene : fixture::Scene {
  // In the last argument the first number of each pair is the triangle's quad, which makes four UV
  // islands, and the second is 0 throughout, which makes one connected part.
  SelectionScene()
      : Scene(fixture::grid(2, 0.0f), 8, 8, model::layer::PixelKind::Rgba32F, {101, 101},
              {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 0}, {3, 0}}) {
    // With symmetry off a gesture has one copy, and view 0 is enough. A test that switches an axis
    // on also adds a view for the mirror copy.
    surface.symmetry.axis = {false, false, false};
    // The arguments are view, column, row, triangle and UV. These records are set by hand and do
    // not match the projection: quad 0 projects to columns 50 to 75, yet pixel (0, 0) names
    // triangle 0. Brush paths therefore stay in row 0, and area paths start at pixels that name no
    // triangle.
    show(0, 0, 0, 0, {0.2f, 0.1f});
    show(0, 1, 0, 2, {0.7f, 0.1f});
    show(0, 2, 0, 4, {0.2f, 0.6f});
  }
  /// Lists the paint triangles last to first, so that paint triangle k
  /// stands for source triangle 7 - k.
  void reverse_paint_triangles() {
    auto& q = model::surface::surface_runtime(surface).visibility_query;
    const auto positions = q.query_positions.span();
    const auto uvs = q.query_uvs.span();
    std::vector<mathlib::Vec3> reversed_positions;
    std::vector<Vec2> reversed_uvs;
    // The decrement happens in the test, so the body sees k = 7 down to 0 without the unsigned
    // counter wrapping. Corners keep their order within a triangle, so only the list is reversed
    // and no triangle is turned over.
    for (std::size_t k = 8; k-- > 0;)
      for (std::size_t c = 0; c < 3; ++c) {
        reversed_positions.push_back(positions[3 * k + c]);
        reversed_uvs.push_back(uvs[3 * k + c]);
      }
    // Both copies are complete before either array is replaced, because the spans above look into
    // the old arrays.
    q.query_positions = model::SharedArray<mathlib::Vec3>(reversed_positions);
    q.query_uvs = model::SharedArray<Vec2>(reversed_uvs);
    // This list has to turn with the positions and UVs; otherwise a paint triangle would name the
    // wrong source triangle.
    std::reverse(q.source_triangles.begin(), q.source_triangles.end());
  }
};

Tool selection_tool(SelectionOperation operation, TopologyElement element,
                    ViewportShapeKind shape = ViewportShapeKind::Lasso) {
  ToolOptions options = ToolOptions::of_kind(11);
  // A reference into the options, so the settings must be made before build_tool reads them. Kind
  // 11 has to hold SelectionOptions, since the pointer is used without a test.
  SelectionOptions& selection = *options.get_if<SelectionOptions>();
  selection.operation.set(operation);
  selection.element.set(element);
  selection.viewport_shape.shape.set(shape);
  return build_tool(options);
}

// Triangle 6 starts hidden and selected and stays 'H' in each case, whether the region names it or
// not. Member 99 lies past the eight triangles and must be ignored.
TEST(TriangleSelection, ApplyChangesOnlyVisibleTrianglesOfTheRegion) {
  const struct Case {
    const char* name;
    SelectionOperation operation;
    TriangleSet region;
    const char* after;
  } cases[] = {
      {"select nothing clears the visible selection", SelectionOperation::Select, {}, "......H."},
      {"select replaces; hidden and unknown members ignored", SelectionOperation::Select, {1, 6, 7, 99}, ".S....HS"},
      {"add never clears", SelectionOperation::AddToSelection, {0, 1}, "SSS...HS"},
      {"invert toggles each member once", SelectionOperation::Invert, {0, 1, 6}, ".SS...HS"},
      {"deselect never sets", SelectionOperation::Deselect, {1, 2, 7}, "S.....H."},
      {"values past the last act as deselect", static_cast<SelectionOperation>(9), {0}, "..S...HS"},
  };
  for (const Case& c : cases) {
    SelectionScene scene;
    set_states(scene.surface, "S.S...HS");
    // Cleared first, so that finding it set afterwards shows that the call asked for the refresh.
    model::surface::surface_runtime(scene.surface).needs_gpu_refresh = false;
    apply_triangle_selection(c.operation, scene.surface, c.region);
    EXPECT_EQ(states_of(scene.surface), c.after) << c.name;
    EXPECT_TRUE(model::surface::surface_runtime(scene.surface).needs_gpu_refresh) << c.name;
  }
}

// Quad 3 starts half selected (triangle 6 only) and no path reaches it, so its 'S' shows whether
// an operation touches triangles outside the stroke: Select clears it, the others keep it. In the
// case that passes quad 0 twice, a second inversion would give "SSSS..S." instead of "..SS..S.".
TEST(TriangleSelection, BrushSelectsElementsUnderThePointerOncePerStroke) {
  // Pixels (0.5, 0.5), (1.5, 0.5) and (2.5, 0.5) show quads 0, 1 and 2.
  const struct Case {
    const char* name;
    SelectionOperation option;
    bool shift, ctrl;
    std::vector<float> path;
    const char* after;
  } cases[] = {
      {"select keeps the last element reached", SelectionOperation::Select, false, false, {0.5f, 1.5f, 2.5f, 2.5f},
       "....SS.."},
      {"add keeps all three", SelectionOperation::AddToSelection, false, false, {0.5f, 1.5f, 2.5f, 2.5f}, "SSSSSSS."},
      {"shift adds", SelectionOperation::Select, true, false, {0.5f, 1.5f, 2.5f, 2.5f}, "SSSSSSS."},
      {"ctrl deselects", SelectionOperation::AddToSelection, false, true, {0.5f, 1.5f, 2.5f, 2.5f}, "......S."},
      {"ctrl wins over shift", SelectionOperation::Select, true, true, {0.5f, 1.5f, 2.5f, 2.5f}, "......S."},
      {"an element passed twice is applied once", SelectionOperation::Invert, false, false, {0.5f, 1.5f, 0.5f, 0.5f},
       "..SS..S."},
      {"empty pixels in a brush stroke change nothing", SelectionOperation::Invert, false, false,
       {0.5f, 3.5f, 3.5f}, "......S."},
  };
  for (const Case& c : cases) {
    SelectionScene scene;
    set_states(scene.surface, "SS....S.");
    HeldKeys keys(c.shift, c.ctrl);
    Tool tool = selection_tool(c.option, TopologyElement::UvIsland);
    std::vector<Vec2> path;
    // Row 0 is the only row with recorded triangles, so y stays at 0.5 and x alone chooses the
    // quad.
    for (float x : c.path) path.push_back({x, 0.5f});
    ToolStepResult result = run_gesture(tool, scene.context(), path);
    EXPECT_EQ(states_of(scene.surface), c.after) << c.name;
    ASSERT_TRUE(result.finished) << c.name;
    ASSERT_TRUE(result.recorder) << c.name;
    EXPECT_EQ(result.recorder->name(), "Triangle Selection") << c.name;
  }
}

TEST(TriangleSelection, TheStepRestoresTheStatesOfThePress) {
  SelectionScene scene;
  set_states(scene.surface, "SS....S.");
  HeldKeys keys;
  Tool tool = selection_tool(SelectionOperation::Select, TopologyElement::Connected);
  ToolContext context = scene.context();
  // Index 0 is also the place the surface takes in the model below, where the step looks for it.
  context.active_surface_index = 0;
  ToolStepResult result = run_gesture(tool, context, {{2.5f, 0.5f}, {2.5f, 0.5f}});
  EXPECT_EQ(states_of(scene.surface), "SSSSSSSS");
  ASSERT_TRUE(result.recorder);

  model::Model model;
  // The model receives a copy made after the gesture, with all eight triangles selected. The
  // restore changes that copy, not the scene's surface.
  model.surfaces.surfaces.push_back(scene.surface);
  history::HistoryTarget target{model};
  auto redo = result.recorder->restore(application::history::HistoryEntry::make("redo"), target);
  EXPECT_EQ(states_of(model.surfaces.surfaces[0]), "SS....S.");
  ASSERT_TRUE(redo);
}

// Select clears what lies outside its region, so quads 0 and 1 both stay selected only if the
// elements found by the two copies are applied together.
TEST(TriangleSelection, BrushSelectsTheMirrorElementOfEverySymmetryCopy) {
  SelectionScene scene;
  scene.surface.symmetry.axis = {true, false, false};
  scene.add_view();
  scene.show(1, 0, 0, 2, {0.7f, 0.1f});  // the mirror copy sees quad 1 where copy 0 sees quad 0
  set_states(scene.surface, "........");
  HeldKeys keys;
  Tool tool = selection_tool(SelectionOperation::Select, TopologyElement::UvIsland);
  run_gesture(tool, scene.context(), {{0.5f, 0.5f}, {0.5f, 0.5f}});
  EXPECT_EQ(states_of(scene.surface), "SSSS....");
}

TEST(TriangleSelection, AreaSelectsElementsWhoseCentresLieInside) {
  // The left column's quads (0 and 2) lie between pixels 58 and 67 across
  // and 8 and 42 down.
  const std::vector<Vec2> left = {{50, 1}, {60, 1}, {74, 1}, {74, 30}, {74, 51}, {50, 51}};
  const std::vector<Vec2> nothing = {{50, 60}, {100, 60}, {100, 100}, {50, 100}};  // below the grid
  using enum ViewportShapeKind;
  // Two cases look alike but differ: a full outline around empty space is an empty region, which
  // under Select clears the visible selection, while a lasso of two points is no region and leaves
  // the selection alone. In the rectangle case the drag to (100, 100) would take in the right
  // column too, so the expected result needs the release corner (74, 51).
  const struct Case {
    const char* name;
    SelectionOperation option;
    bool ctrl;
    ViewportShapeKind shape;
    std::vector<Vec2> path;
    const char* before;
    const char* after;
  } cases[] = {
      {"ctrl deselects inside, keeps the rest", SelectionOperation::Select, true, Lasso, left, "SSSSSSSS", "..SS..SS"},
      {"select around empty space deselects every visible triangle", SelectionOperation::Select, false, Lasso, nothing,
       "SSSShHS.", "....hH.."},
      {"select leaves hidden triangles inside alone", SelectionOperation::Select, false, Lasso, left, "..SSHh..",
       "SS..Hh.."},
      {"invert inside", SelectionOperation::Invert, false, Lasso, left, "S.S.S.S.", ".SS..SS."},
      {"a lasso of two points changes nothing", SelectionOperation::Select, false, Lasso, {{50, 1}, {74, 51}},
       "S.S.S.S.", "S.S.S.S."},
      {"a rectangle from the press to the release", SelectionOperation::Select, false, Rectangle,
       {{50, 1}, {100, 100}, {74, 51}}, "........", "SS..SS.."},
  };
  // The left column is source triangles 0, 1, 4 and 5, which are paint triangles 7, 6, 3 and 2
  // once reversed. Using paint numbers as source numbers would select the right column instead.
  for (bool reversed : {false, true}) {
    for (const Case& c : cases) {
      SelectionScene scene;
      // Paint triangles listed in another order than the source triangles
      // must still select by their source triangles.
      if (reversed) scene.reverse_paint_triangles();
      set_states(scene.surface, c.before);
      HeldKeys keys(false, c.ctrl);
      Tool tool = selection_tool(c.option, TopologyElement::SingleTriangle, c.shape);
      ToolStepResult result = run_gesture(tool, scene.context(), c.path);
      EXPECT_EQ(states_of(scene.surface), c.after) << c.name << (reversed ? " (reversed paint triangles)" : "");
      EXPECT_TRUE(result.recorder) << c.name << ": the step is pushed even when nothing changed";
    }
  }
}

TEST(TriangleSelection, AreaInAUvPanelTestsTheUvLayout) {
  // The UV view shows UV (u, v) at world (u - 0.5, v - 0.5): the left
  // column's centres lie between pixels 33 and 42 across, 33 and 67 down.
  // The press lies outside the view, so it picks nothing.
  SelectionScene scene;
  // The panel's own surface is a single quad of two triangles. The outline is tested against the
  // scene surface's UVs, and the selection lands on that surface's eight triangles.
  model::MeshSurface uv_view = fixture::make_surface(fixture::grid(1, 0.0f));
  uv_view.symmetry.axis = {false, false, false};
  ToolContext context = scene.context();
  context.content = model::ViewportSceneContent::Uv2d;
  context.paint_surface = &uv_view;
  set_states(scene.surface, "........");
  HeldKeys keys;
  Tool tool = selection_tool(SelectionOperation::Select, TopologyElement::UvIsland);
  run_gesture(tool, context, {{-5, 30}, {45, 30}, {45, 75}, {-5, 75}});
  EXPECT_EQ(states_of(scene.surface), "SS..SS..");
}

// Showing everything changes visibility alone: "h.SSHHHH" becomes "..SSSSSS", each triangle
// keeping its selected flag. The click on pixel 1 names triangle 2, and triangle 3 stays visible
// with it because the whole quad is isolated.
TEST(PartialVisibility, IsolatesTheElementUnderThePointerOrShowsEverything) {
  const struct Case {
    const char* name;
    bool mirrored;
    float x;
    const char* before;
    const char* after;
    bool step;
  } cases[] = {
      {"a click on an element isolates it", false, 1.5f, "SSSSSSSS", "HHSSHHHH", true},
      {"and its mirror element", true, 1.5f, "SSSSSSSS", "SSSSHHHH", true},
      {"any click while something is hidden shows all", false, 3.5f, "h.SSHHHH", "..SSSSSS", true},
      {"a click on empty space while all is shown changes nothing", false, 3.5f, "SSSSSSSS", "SSSSSSSS", false},
  };
  for (const Case& c : cases) {
    SelectionScene scene;
    if (c.mirrored) {
      scene.surface.symmetry.axis = {true, false, false};
      scene.add_view();
      // View 0 shows quad 1 at this pixel and the mirror view shows quad 0, so both must stay
      // visible.
      scene.show(1, 1, 0, 0, {0.2f, 0.1f});
    }
    set_states(scene.surface, c.before);
    auto& runtime = model::surface::surface_runtime(scene.surface);
    // Cleared so that the check after the release tells whether this click changed visibility.
    runtime.needs_query_rebuild = false;
    Tool tool = build_tool(ToolOptions::of_kind(13));
    ToolContext context = scene.context();
    // The same object goes to the press and the release, which together make one gesture.
    ToolSteps steps;
    EXPECT_FALSE(dispatch_tool_step(tool, context, at(c.x, 0.5f, PointerPhase::Press), steps).finished);
    EXPECT_EQ(states_of(scene.surface), c.before) << c.name << ": nothing before the release";
    ToolStepResult result = dispatch_tool_step(tool, context, at(c.x, 0.5f, PointerPhase::Release), steps);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(states_of(scene.surface), c.after) << c.name;
    EXPECT_EQ(runtime.needs_query_rebuild, c.step) << c.name;
    // Stops the test on a mismatch, so the name below is never read through a null recorder.
    ASSERT_EQ(result.recorder != nullptr, c.step) << c.name;
    if (c.step) {
      EXPECT_EQ(result.recorder->name(), "Partial Visibility");
    }
    // The whole 101 x 101 view is marked for redrawing even by the click that changes nothing.
    EXPECT_EQ(scene.dirty.borrow()->value().rects, (std::vector<model::IRect>{{0, 0, 101, 101}})) << c.name;
    EXPECT_TRUE(scene.preview_changed) << c.name;
  }
}

}  // namespace
}  // namespace core::state::tool
