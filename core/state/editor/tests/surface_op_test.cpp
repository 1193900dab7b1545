#include "core/state/editor/surface_op.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "application/i18n/translation.hpp"
#include "codec_samples.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using application::notification::NotificationKind;
using core::model::MeshSurface;

class SurfaceOps : public EditorTest {
 protected:
  // `n` surfaces named "S0", "S1", ..., the active one `active`.
  void surfaces(std::size_t n, std::optional<std::size_t> active) {
    for (std::size_t i = 0; i < n; ++i) model.surfaces.surfaces.push_back(surface_of("S" + std::to_string(i)));
    model.surfaces.active_surface_idx = active;
  }
  std::vector<std::string> surface_names() const {
    std::vector<std::string> out;
    for (const auto& s : model.surfaces.surfaces) out.push_back(s.name);
    return out;
  }
  MeshSurface& surface(std::size_t i) { return model.surfaces.surfaces[i]; }

  // Dispatches `action`, checks the model it leaves and that undo gives back
  // the model from before and redo the one after.
  void expect_undo_and_redo(EditorAction action) {
    const Model before = model;
    dispatch(std::move(action));
    const Model after = model;
    ASSERT_NE(after, before);
    undo();
    EXPECT_EQ(model, before);
    redo();
    EXPECT_EQ(model, after);
  }
};

// ---------------------------------------------------------------------------
// Removing

TEST_F(SurfaceOps, RemoveKeepsTheActiveSurfaceOnItsSurface) {
  struct Row {
    std::size_t count;
    std::optional<std::size_t> active;
    Index removed;
    std::vector<std::string> left;
    std::optional<std::size_t> active_after;
  };
  const Row rows[] = {
      {1, 0, 0, {}, std::nullopt},
      {3, 0, 0, {"S1", "S2"}, 0},
      {3, 1, 2, {"S0", "S1"}, 1},
      {3, 2, 0, {"S1", "S2"}, 1},
      {3, 2, 2, {"S0", "S1"}, 1},
      {3, std::nullopt, 1, {"S0", "S2"}, std::nullopt},
  };
  for (const auto& r : rows) {
    model = Model::make_empty();
    history.clear();
    host = FakeHost{};
    surfaces(r.count, r.active);
    const Model before = model;
    dispatch(RemoveSurface{r.removed});
    EXPECT_EQ(surface_names(), r.left) << r.count << " " << r.removed;
    EXPECT_EQ(model.surfaces.active_surface_idx, r.active_after) << r.count << " " << r.removed;
    EXPECT_EQ(last_label(), "Remove Surface");
    EXPECT_EQ(last_message(), "Surface removed");
    EXPECT_EQ(host.full_refreshes, 1) << "every viewport redraws in full";
    const Model after = model;
    undo();
    EXPECT_EQ(model, before);
    redo();
    EXPECT_EQ(model, after);
  }
}

TEST_F(SurfaceOps, SurfaceNotFoundIsAnErrorAndRecordsNothing) {
  surfaces(1, 0);
  const Model before = model;
  for (EditorAction action : {EditorAction(RemoveSurface{1}), EditorAction(SetSurfaceName{1, "X"}),
                              EditorAction(ToggleSurfaceMute{1}), EditorAction(ToggleSurfaceSolo{1})}) {
    clear_notifications();
    dispatch(std::move(action));
    EXPECT_EQ(messages(), std::vector<std::string>{"Surface not found"});
    EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  }
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
}

// The texture-set link's not-found message is fixed text: the same in every
// language.
TEST_F(SurfaceOps, ClearTextureSetNotFoundIsUntranslated) {
  surfaces(1, 0);
  application::i18n::set_current_locale("ja");
  dispatch(SetSurfaceName{4, "X"});
  dispatch(ClearSurfaceTextureSet{4});
  application::i18n::set_current_locale("en");
  const auto all = messages();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0], "Surface not found") << "the name operations' message is translated";
  EXPECT_EQ(all[1], "Surface not found");
  EXPECT_EQ(undo_count(), 0u);
}

// ---------------------------------------------------------------------------
// Scene-snapshot operations

TEST_F(SurfaceOps, SceneStepsChangeOneSurfaceAndUndo) {
  struct Row {
    EditorAction action;
    std::string label;
    std::string message;
  };
  const Row rows[] = {
      {SetSurfaceName{1, "Body"}, "Set Surface Name", "Surface renamed to 'Body'"},
      {SetSurfaceName{1, ""}, "Set Surface Name", "Surface renamed to ''"},
      {ToggleSurfaceMute{1}, "Toggle Surface Mute", "Surface visibility toggled"},
      {ToggleSurfaceSolo{1}, "Toggle Surface Solo", "Surface solo toggled"},
      {ClearSurfaceTextureSet{1}, "Clear Surface Texture Set", "Texture set cleared from surface"},
  };
  for (const auto& r : rows) {
    model = Model::make_empty();
    history.clear();
    clear_notifications();
    surfaces(2, 0);
    model.texture_sets.push_back(set_of({}));
    surface(1).texture_set_idx = 0;
    expect_undo_and_redo(r.action);
    EXPECT_EQ(last_label(), r.label);
    EXPECT_EQ(messages(), std::vector<std::string>{r.message});
  }
}

TEST_F(SurfaceOps, SoloMakesTheSurfaceActiveAndMuteHidesItAnyway) {
  surfaces(3, 0);
  dispatch(ToggleSurfaceSolo{2});
  EXPECT_TRUE(surface(2).visibility_solo);
  EXPECT_EQ(model.surfaces.active_surface_idx, 2u);
  dispatch(ToggleSurfaceSolo{1});
  dispatch(ToggleSurfaceSolo{2});
  EXPECT_FALSE(surface(2).visibility_solo);
  EXPECT_EQ(model.surfaces.active_surface_idx, 1u) << "turning solo off leaves the active surface";

  dispatch(ToggleSurfaceMute{1});
  core::model::surface::resolve_effective_visibility(model.surfaces);
  EXPECT_FALSE(core::model::surface::is_effectively_visible(surface(1))) << "muted although soloed";
  EXPECT_FALSE(core::model::surface::is_effectively_visible(surface(0))) << "another surface is soloed";

  dispatch(ShowAllSurfaces{});
  for (auto& s : model.surfaces.surfaces) {
    EXPECT_FALSE(s.visibility_mute);
    EXPECT_FALSE(s.visibility_solo);
    EXPECT_TRUE(core::model::surface::is_effectively_visible(s));
  }
  EXPECT_EQ(last_label(), "Show All Surfaces");
  EXPECT_EQ(last_message(), "Surface visibility toggled") << "show all posts nothing";
}

// The display step that ends each action changing which surfaces are shown,
// or what they show, (the next frame) already draws the change: which
// surfaces count as shown is decided by then, and every viewport was asked
// to draw its pick map (which surface and texel each pixel shows) again, not
// only its canvases. The surfaces start built, as the post-action pass of
// the action before leaves them; an action that hides or shows triangles
// has the surface built again by its display step: its visibility query
// mesh then holds the triangles shown now, and its GPU buffers, emptied by
// the build, are made at that step from the triangles as they are now.
TEST_F(SurfaceOps, ChangesOfTheShownSurfacesReachTheDisplayStepOfTheirAction) {
  write_bytes(tmp_ / "quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n");
  const auto quad = filesys::PersistentFile::file_system(tmp_ / "quad.obj");
  using core::model::TriangleState;
  struct Flags {
    bool mute = false;
    bool solo = false;
    // Of each of the surface's two triangles.
    TriangleState triangles{};
  };
  constexpr TriangleState kHidden{1, 0}, kUnselected{0, 1};
  using Triangles = std::vector<std::uint32_t>;
  struct Row {
    const char* name;
    std::vector<Flags> before;
    EditorAction action;
    std::vector<bool> shown;
    // The upper surface's triangles that its build holds at the display
    // step, for the actions that hide or show triangles.
    std::optional<Triangles> upper_built;
  };
  const Row rows[] = {
      {"mute the upper", {{}, {}}, ToggleSurfaceMute{1}, {true, false}, {}},
      {"unmute", {{}, {true, false}}, ToggleSurfaceMute{1}, {true, true}, {}},
      {"solo the lower", {{}, {}}, ToggleSurfaceSolo{0}, {true, false}, {}},
      {"solo off", {{false, true}, {}}, ToggleSurfaceSolo{0}, {true, true}, {}},
      {"show all", {{true, false}, {false, true}}, ShowAllSurfaces{}, {true, true}, {}},
      {"remove the soloed", {{}, {false, true}, {}}, RemoveSurface{1}, {true, true}, {}},
      {"import beside a soloed one", {{}, {false, true}}, ImportMeshSurface{quad}, {false, true, false}, {}},
      {"give another texture set", {{}, {}}, AssignTextureSetToSurface{1, 0}, {true, true}, {}},
      {"hide the upper's triangles", {{}, {}}, SetAllTriangleVisibility{1, false}, {true, true}, Triangles{}},
      {"show them again", {{}, {.triangles = kHidden}}, SetAllTriangleVisibility{1, true}, {true, true},
       Triangles{0, 1}},
      {"invert their visibility", {{}, {}}, InvertTriangleVisibility{1}, {true, true}, Triangles{}},
      {"invert it back", {{}, {.triangles = kHidden}}, InvertTriangleVisibility{1}, {true, true}, Triangles{0, 1}},
      {"hide the unselected", {{}, {.triangles = kUnselected}}, HideUnselectedTriangles{1}, {true, true},
       Triangles{}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    model = Model::make_empty();
    history.clear();
    surfaces(r.before.size(), 0);
    model.texture_sets = {set_of({}), set_of({})};
    for (std::size_t i = 0; i < r.before.size(); ++i) {
      surface(i).visibility_mute = r.before[i].mute;
      surface(i).visibility_solo = r.before[i].solo;
      surface(i).texture_set_idx = 0;
      for (TriangleState& t : surface(i).source_triangle_states) t = r.before[i].triangles;
    }
    (void)core::model::surface::rebuild_surfaces(model);
    host = FakeHost{};
    std::vector<bool> shown;
    Triangles upper_built;
    int full_refreshes = 0, marks = 0;
    host.on_render_display = [&] {
      shown.clear();
      for (const auto& s : model.surfaces.surfaces) shown.push_back(core::model::surface::is_effectively_visible(s));
      const auto& query = core::model::surface::surface_runtime(surface(1)).visibility_query;
      const std::set<std::uint32_t> built(query.source_triangles.begin(), query.source_triangles.end());
      upper_built.assign(built.begin(), built.end());
      full_refreshes = host.full_refreshes;
      marks = host.viewport_marks;
    };
    dispatch(r.action, fake_gpu());
    EXPECT_EQ(host.display_renders, 1);
    EXPECT_EQ(shown, r.shown) << "the surfaces shown at the display step";
    EXPECT_EQ(full_refreshes, 1) << "the viewports draw their pick maps again";
    EXPECT_GE(marks, 1) << "and their canvases";
    if (r.upper_built) {
      EXPECT_EQ(upper_built, *r.upper_built) << "the upper surface's build at the display step";
    }
  }
}

TEST_F(SurfaceOps, ShowAllIsRecordedForAnEmptyList) {
  dispatch(ShowAllSurfaces{});
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_TRUE(messages().empty());
}

// ---------------------------------------------------------------------------
// Normal maps

TEST_F(SurfaceOps, NormalMapStoresTruncatedBytesWithoutPremultiplying) {
  surfaces(1, 0);
  // Floats survive in a float TIFF, which holds colour apart from alpha, so
  // the clamping can be seen.
  const auto picture = picture_of(4, 1, [](std::uint32_t x, std::uint32_t) {
    const mathlib::Vec4 pixels[] = {{1.5f, -0.25f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.999f, 0.5f},
                                    {0.2f, 0.4f, 0.6f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    return pixels[x];
  });
  const auto file = write_picture(tmp_ / "bumps.tiff", picture, duviraza::image::ImageFormat::Tiff, true);
  const Model before = model;
  dispatch(ImportNormalMap{0, file});
  ASSERT_TRUE(surface(0).normal_map.has_value());
  const auto& map = *surface(0).normal_map;
  EXPECT_EQ(map.resolution, (mathlib::UVec2{4, 1}));
  // trunc(clamp(c, 0, 1) x 255): 0.5 gives 127, 0.2 gives 51; the alpha of
  // 0.5 and 0 leaves the colour as it is.
  EXPECT_EQ(std::vector<std::uint8_t>(map.pixels.span().begin(), map.pixels.span().end()),
            (std::vector<std::uint8_t>{255, 0, 255, 127, 0, 254, 51, 102, 153, 255, 255, 255}));
  EXPECT_EQ(last_label(), "Import Surface Normal Map");
  EXPECT_EQ(last_message(), "Normal map imported");
  const Model after = model;
  undo();
  EXPECT_EQ(model, before);
  redo();
  EXPECT_EQ(model, after);

  dispatch(ClearNormalMap{0});
  EXPECT_FALSE(surface(0).normal_map.has_value());
  EXPECT_EQ(last_message(), "Normal map cleared");
  undo();
  EXPECT_EQ(model, after);
}

// A file that stores colour multiplied by alpha (OpenEXR, a TIFF of
// associated alpha) gives the normals it stores: divided by their alpha
// where it is partial, and as stored where it is 0 or so small that the
// division has no finite result. The normal (0.5, 0.5, 1), straight up,
// is (127, 127, 255) at every alpha (it was (0, 0, 0) under an alpha of 0).
TEST_F(SurfaceOps, NormalMapFromMultipliedColourKeepsTheStoredNormals) {
  surfaces(1, 0);
  const auto picture = picture_of(4, 1, [](std::uint32_t x, std::uint32_t) {
    const mathlib::Vec4 pixels[] = {{0.5f, 0.5f, 1.0f, 0.0f}, {0.25f, 0.25f, 0.5f, 0.5f},
                                    {0.5f, 0.5f, 1.0f, 1e-40f}, {0.5f, 0.5f, 1.0f, 1.0f}};
    return pixels[x];
  });
  for (const char* name : {"normals.exr", "normals.tif"}) {
    write_associated_samples(tmp_ / name, picture);
    dispatch(ImportNormalMap{0, filesys::PersistentFile::file_system(tmp_ / name)});
    ASSERT_TRUE(surface(0).normal_map.has_value()) << name;
    const auto& map = *surface(0).normal_map;
    EXPECT_EQ(std::vector<std::uint8_t>(map.pixels.span().begin(), map.pixels.span().end()),
              (std::vector<std::uint8_t>{127, 127, 255, 127, 127, 255, 127, 127, 255, 127, 127, 255}))
        << name;
  }
}

TEST_F(SurfaceOps, NormalMapFailures) {
  surfaces(1, 0);
  write_bytes(tmp_ / "photo.png", "not a picture");
  dispatch(ImportNormalMap{0, filesys::PersistentFile::file_system(tmp_ / "photo.png")});
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to import normal map from photo.png: FormatCorrupt"});
  EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});

  // A readable picture for a surface that does not exist: read, then
  // nothing.
  clear_notifications();
  const auto file = write_picture(tmp_ / "n.png", picture_of(1, 1, [](auto, auto) { return mathlib::Vec4{}; }));
  dispatch(ImportNormalMap{3, file});
  dispatch(ClearNormalMap{3});
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_FALSE(surface(0).normal_map.has_value());
}

}  // namespace
}  // namespace editor_test
