/*
 * Checks the life of a surface's derived state: how it starts, when it counts as shown, how its
 * GPU slots are emptied, and what the cache build produces. Most build tests make a surface over a
 * small fixture mesh, call rebuild_caches and read the result through surface_runtime. Rebuilding
 * is driven by the runtime's flags, so a test that wants a second build sets the matching flag
 * first. Several tests compare storage handles instead of values, to show that arrays are shared
 * or left alone.
 */
#include "core/model/surface/rebuild.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "fixtures.hpp"

// Stand-ins for the GPU records core/render defines, so the slots can be
// filled here.
namespace core::render {
struct SurfaceGpuResources {
  int tag = 0;
};
}  // namespace core::render
namespace core::model {
struct NormalMapGpu {
  int tag = 0;
};
}  // namespace core::model

namespace core::model::surface {
namespace {

using testing::Vec2;
using testing::Vec3;

// Takes no lock, as nothing else uses these surfaces during a test. The second slot lives inside
// the normal map, so a test that wants it filled must set the normal map first.
void fill_gpu_slots(MeshSurface& s) {
  surface_runtime(s).gpu.resources.set(std::make_unique<core::render::SurfaceGpuResources>());
  if (s.normal_map) s.normal_map->gpu.set(std::make_unique<NormalMapGpu>());
}

TextureSet set_with(std::uint32_t padding, mathlib::UVec2 resolution) {
  TextureSet t;
  t.padding = padding;
  t.reference_resolution = resolution;
  return t;
}

TEST(SurfaceRecord, DefaultAndReadRecordsStartUnbuilt) {
  MeshSurface read;  // as a document reader makes it
  // These two queries must come before surface_runtime below, which would create the state they
  // expect to be absent.
  EXPECT_FALSE(find_surface_runtime(read));
  EXPECT_FALSE(is_effectively_visible(read));
  EXPECT_EQ(read.symmetry.axis, (std::array<bool, 3>{true, false, false}));
  const SurfaceRuntime& rt = surface_runtime(read);
  // A newly created state asks for all three stages, so the first build does everything.
  EXPECT_TRUE(rt.needs_source_rebuild && rt.needs_query_rebuild && rt.needs_gpu_refresh);
  EXPECT_FALSE(rt.effective_visibility);

  MeshSurface imported = make_surface(testing::uv_square());
  EXPECT_TRUE(is_effectively_visible(imported));
  // One state per triangle, and the unit square has two.
  EXPECT_EQ(imported.source_triangle_states, (std::vector<TriangleState>(2, TriangleState{1, 1})));
  // A copy (an undo snapshot) has no runtime state.
  MeshSurface copy = imported;
  EXPECT_FALSE(find_surface_runtime(copy));
}

TEST(SurfaceRecord, EffectiveVisibility) {
  struct Row {
    std::string name;
    // Each pair is mute first, then solo, one pair per surface; shown lists the expected answers
    // in the same order.
    std::vector<std::pair<bool, bool>> mute_solo;
    std::vector<bool> shown;
  };
  const std::vector<Row> rows = {
      {"no solo: every unmuted surface", {{false, false}, {true, false}, {false, false}}, {true, false, true}},
      {"a soloed surface alone", {{false, true}, {false, false}}, {true, false}},
      {"soloed and muted: none", {{true, true}, {false, false}, {false, false}}, {false, false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SurfaceContainer c;
    for (auto [mute, solo] : r.mute_solo) {
      MeshSurface s;
      s.visibility_mute = mute;
      s.visibility_solo = solo;
      c.surfaces.push_back(std::move(s));
    }
    // The surfaces have no runtime yet, so this call also has to create one for each.
    resolve_effective_visibility(c);
    for (std::size_t i = 0; i < c.surfaces.size(); ++i) EXPECT_EQ(is_effectively_visible(c.surfaces[i]), r.shown[i]);
  }
}

TEST(SurfaceRecord, InvalidationEmptiesTheGpuSlots) {
  MeshSurface plain = make_surface(testing::uv_square());
  invalidate_gpu(plain);  // an empty slot is harmless
  fill_gpu_slots(plain);
  invalidate_gpu(plain);
  EXPECT_FALSE(surface_runtime(plain).gpu.resources.has_value());

  MeshSurface mapped = make_surface(testing::uv_square());
  mapped.normal_map = NormalMapData{};
  fill_gpu_slots(mapped);
  invalidate_gpu(mapped);
  EXPECT_FALSE(surface_runtime(mapped).gpu.resources.has_value());
  EXPECT_FALSE(mapped.normal_map->gpu.has_value());

  // A slot whose holder failed is left alone.
  fill_gpu_slots(plain);
  // Set after filling, so the slot has content that the invalidation must leave in place.
  surface_runtime(plain).gpu.poisoned = true;
  invalidate_gpu(plain);
  EXPECT_TRUE(surface_runtime(plain).gpu.resources.has_value());
}

TEST(SurfaceBuild, PaddingParameters) {
  // The first set gives 4 / min(2048, 1024) = 4/1024. The third has a zero side, which can't be
  // divided by, so the fixed width of 1/1024 is expected instead.
  const std::vector<TextureSet> sets = {set_with(4, {2048, 1024}), set_with(0, {2048, 2048}), set_with(2, {0, 512})};
  struct Row {
    std::string name;
    std::optional<std::size_t> set;
    bool document;
    PaddingParameters expected;
  };
  const std::vector<Row> rows = {
      {"no texture set: padded by 1/1024", std::nullopt, true, {true, 1.0f / 1024.0f}},
      {"padding over the smaller reference side", 0, true, {true, 4.0f / 1024.0f}},
      {"padding 0: not padded", 1, true, {false, 0.0f}},
      {"a zero reference side: the default width", 2, true, {true, 1.0f / 1024.0f}},
      {"a texture set past the list counts as none", 9, true, {true, 1.0f / 1024.0f}},
      {"the core state's own surface: never", 0, false, {false, 0.0f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MeshSurface s;
    s.texture_set_idx = r.set;
    const PaddingParameters p = padding_parameters(s, sets, r.document);
    EXPECT_EQ(p.enabled, r.expected.enabled);
    // When padding is off the width has no meaning for the test, so it is left unchecked.
    if (r.expected.enabled) {
      EXPECT_FLOAT_EQ(p.width, r.expected.width);
    }
  }
}

TEST(SurfaceBuild, SourceStageOfOneTriangle) {
  MeshSurface s = make_surface(testing::triangle_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {{0, 0}, {1, 0}, {0, 1}}));
  // An empty list of texture sets is passed, so the surface is built with the default padding.
  ASSERT_TRUE(rebuild_caches(s, {}, true));
  const SurfaceRuntime& rt = surface_runtime(s);
  // Three edges as corner pairs: 0-1, 1-2 and 2-0. A lone triangle shares no edge, so the list of
  // distinct edges and the list with three pairs per triangle come out the same.
  const std::vector<std::uint32_t> wires = {0, 1, 1, 2, 2, 0};
  EXPECT_EQ(rt.wire_indices, SharedArray<std::uint32_t>(wires));
  EXPECT_EQ(rt.uv_wire_indices, SharedArray<std::uint32_t>(wires));
  EXPECT_EQ(rt.triangle_islands.size(), 1u);
  EXPECT_EQ(rt.triangle_islands[0], (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_EQ(rt.render_tangents.shared(), s.source_mesh.tangents.shared());  // shared, not copied
  EXPECT_FALSE(rt.needs_source_rebuild || rt.needs_query_rebuild || rt.needs_gpu_refresh);
}

TEST(SurfaceBuild, IslandsAndComponents) {
  MeshSurface s = make_surface(testing::grid(2, true));
  MeshSurface stacked = make_surface(testing::stacked_squares());
  ASSERT_TRUE(rebuild_caches(s, {}, true));
  ASSERT_TRUE(rebuild_caches(stacked, {}, true));
  // The grid: one component, two islands (left and right of the seam).
  std::set<std::uint32_t> islands, components;
  // Ids are gathered into sets because the test relies on how many differ, not on their values.
  // Entry 0 of a pair is the UV island, entry 1 the mesh component.
  for (const auto& l : surface_runtime(s).triangle_islands.span()) {
    islands.insert(l[0]);
    components.insert(l[1]);
  }
  EXPECT_EQ(islands.size(), 2u);
  EXPECT_EQ(components.size(), 1u);
  // Stacked squares: two components, two islands, whatever their UVs.
  const auto& l = surface_runtime(stacked).triangle_islands;
  // Compares both ids of a pair at once. Triangles 0 and 1 form one square, 2 and 3 the other.
  EXPECT_EQ(l[0], l[1]);
  EXPECT_EQ(l[2], l[3]);
  EXPECT_NE(l[0], l[2]);
}

TEST(SurfaceBuild, OnlyAGpuRefresh) {
  MeshSurface s = make_surface(testing::uv_square());
  ASSERT_TRUE(rebuild_caches(s, {}, true));
  // The reference is used again after the second build, which works because a build updates the
  // existing state in place.
  SurfaceRuntime& rt = surface_runtime(s);
  const auto wires = rt.wire_indices.shared();
  const auto query = rt.visibility_query.query_positions.shared();
  // Filled after the first build, since a build with the GPU flag set empties the slot. The flag
  // set next is then the sole work left for the second build.
  fill_gpu_slots(s);
  rt.needs_gpu_refresh = true;
  ASSERT_TRUE(rebuild_caches(s, {}, true));
  EXPECT_EQ(rt.wire_indices.shared(), wires);  // no stage ran
  EXPECT_EQ(rt.visibility_query.query_positions.shared(), query);
  EXPECT_FALSE(rt.gpu.resources.has_value());
  EXPECT_FALSE(rt.needs_gpu_refresh);
}

TEST(SurfaceBuild, QueryMeshOfTheUnitSquare) {
  const std::vector<TextureSet> unpadded = {set_with(0, {2048, 2048})};
  MeshSurface s = make_surface(testing::uv_square());
  s.texture_set_idx = 0;
  ASSERT_TRUE(rebuild_caches(s, unpadded, true));
  const VisibilityQueryMesh& q = surface_runtime(s).visibility_query;
  // Each triangle of UV area 0.5 is cut into 16384 pieces of 2^-15.
  EXPECT_EQ(q.source_triangles.size(), 32768u);
  EXPECT_EQ(q.query_positions.size(), 3u * 32768u);
  // The index list simply counts up, so its last entry is 3 * 32768 - 1 = 98303.
  EXPECT_EQ(q.query_indices[3 * 32768 - 1], 3u * 32768u - 1);
  EXPECT_EQ(q.query_uvs.size(), 3u * 32768u);
  EXPECT_EQ(q.source_barycentrics.size(), 3u * 32768u);
  EXPECT_TRUE(q.padding_outline.empty());
  // The hierarchy holds the same arrays, not copies.
  EXPECT_EQ(q.hierarchy.shared_positions(), q.query_positions.shared());
  EXPECT_EQ(q.hierarchy.shared_indices(), q.query_indices.shared());
  // Weights lead back to the query corners on the source triangle.
  const TriangleMesh& m = s.source_mesh;
  // A stride of 97 checks 338 of the 32768 pieces, spread over both triangles, which keeps the
  // test quick.
  for (std::size_t i = 0; i < q.source_triangles.size(); i += 97) {
    const std::uint32_t t = q.source_triangles[i];
    for (int k = 0; k < 3; ++k) {
      // Two weights are stored per corner; the third follows as 1 - x - y. At the first source
      // vertex they are (1, 0), leaving 0 for the third.
      const Vec2 w = q.source_barycentrics[3 * i + k];
      const Vec3 p = m.positions[m.indices[3 * t]] * w.x + m.positions[m.indices[3 * t + 1]] * w.y +
                     m.positions[m.indices[3 * t + 2]] * (1 - w.x - w.y);
      const Vec3 expected = q.query_positions[3 * i + k];
      EXPECT_NEAR(p.x, expected.x, 1e-5f);
      EXPECT_NEAR(p.y, expected.y, 1e-5f);
    }
  }
  // A ray down onto the square finds a piece.
  EXPECT_TRUE(q.hierarchy.raycast({0.3f, 0.6f, 1}, {0, 0, -1}));
}

// With padding the query mesh tells the skirt's pieces (every corner
// within the padding width beyond the square, some outside it) from the
// square's own (every corner inside it); without padding there is no skirt.
TEST(SurfaceBuild, QueryMeshTellsThePaddingSkirtApart) {
  // A padding of 32 on a side of 1024 is a width of 1/32 in UV, the margin the loop below allows
  // for skirt pieces.
  const std::vector<TextureSet> sets = {set_with(32, {1024, 1024}), set_with(0, {1024, 1024})};
  MeshSurface s = make_surface(testing::uv_square());
  s.texture_set_idx = 0;
  ASSERT_TRUE(rebuild_caches(s, sets, true));
  const VisibilityQueryMesh& q = surface_runtime(s).visibility_query;
  // Has to hold before the loop, which uses one index for the flags and for the query corners.
  // ASSERT ends the test here if the sizes differ.
  ASSERT_EQ(q.padding_skirt.size(), q.source_triangles.size());
  // The small margins passed in absorb rounding: 1e-6 for the square's own border, 1e-5 on top of
  // the padding width for the skirt.
  auto inside = [](Vec2 uv, float margin) {
    return uv.x >= -margin && uv.x <= 1 + margin && uv.y >= -margin && uv.y <= 1 + margin;
  };
  std::size_t skirt = 0;
  for (std::size_t i = 0; i < q.padding_skirt.size(); ++i) {
    bool all_in = true, all_near = true;
    for (int k = 0; k < 3; ++k) {
      all_in = all_in && inside(q.query_uvs[3 * i + k], 1e-6f);
      all_near = all_near && inside(q.query_uvs[3 * i + k], 1.0f / 32 + 1e-5f);
    }
    if (q.padding_skirt[i]) {
      ++skirt;
      EXPECT_TRUE(all_near) << i;
      EXPECT_FALSE(all_in) << i << ": a skirt piece reaches beyond the square";
    } else {
      EXPECT_TRUE(all_in) << i;
    }
  }
  // Together these two show that both kinds of piece occur, so neither branch of the loop went
  // unused.
  EXPECT_GT(skirt, 0u);
  EXPECT_LT(skirt, q.padding_skirt.size());

  MeshSurface plain = make_surface(testing::uv_square());
  plain.texture_set_idx = 1;
  ASSERT_TRUE(rebuild_caches(plain, sets, true));
  EXPECT_TRUE(surface_runtime(plain).visibility_query.padding_skirt.empty());
}

TEST(SurfaceBuild, HiddenTrianglesLeaveTheQueryMesh) {
  MeshSurface s = make_surface(testing::uv_square());
  // Both triangles are hidden; the first has its other field set, which must not bring it back.
  s.source_triangle_states = {{1, 0}, {0, 0}};
  ASSERT_TRUE(rebuild_caches(s, {}, true));  // padded: no texture set
  const VisibilityQueryMesh& q = surface_runtime(s).visibility_query;
  EXPECT_TRUE(q.query_positions.empty());
  EXPECT_TRUE(q.query_indices.empty());
  EXPECT_TRUE(q.query_uvs.empty());
  EXPECT_TRUE(q.source_triangles.empty());
  EXPECT_TRUE(q.source_barycentrics.empty());
  EXPECT_TRUE(q.hierarchy.nodes().empty());
  EXPECT_EQ(q.padding_outline.size(), 2u * 28u);  // the outline stays

  // Showing one triangle again takes a query rebuild.
  s.source_triangle_states[1].visible = 1;
  surface_runtime(s).needs_query_rebuild = true;
  ASSERT_TRUE(rebuild_caches(s, {}, true));
  // One triangle of the square alone gives 16384 pieces, so a larger count means its skirt is
  // there too. The next line checks that the skirt's pieces also name triangle 1 as their source.
  EXPECT_GT(q.source_triangles.size(), 16384u);
  for (std::uint32_t t : q.source_triangles) EXPECT_EQ(t, 1u);
}

// A damaged document can hold a surface whose arrays do not fit together:
// the build reports it and leaves nothing to draw or pick.
TEST(SurfaceBuild, DamagedSurfaceIsReportedNotBuilt) {
  MeshSurface s = make_surface(testing::uv_square());
  ASSERT_TRUE(rebuild_caches(s, {}, true));
  fill_gpu_slots(s);
  struct Row {
    std::string name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*damage)(MeshSurface&);
    SurfaceMeshError::Kind kind;
  };
  const std::vector<Row> rows = {
      {"short triangle states", [](MeshSurface& m) { m.source_triangle_states.pop_back(); },
       SurfaceMeshError::Kind::MissingTriangleStates},
      {"index past the positions",
       [](MeshSurface& m) { m.source_mesh.indices = SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 7, 0, 2, 3}); },
       SurfaceMeshError::Kind::IndexOutOfRange},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from the intact mesh. The damage replaces the index array of its own surface
    // instead of writing into the shared one, so rows don't affect each other.
    MeshSurface damaged = make_surface(s.source_mesh);
    r.damage(damaged);
    auto built = rebuild_caches(damaged, {}, true);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind, r.kind);
    const SurfaceRuntime& rt = surface_runtime(damaged);
    // The error is both returned and kept in the runtime, where later readers can find it.
    EXPECT_EQ(rt.build_error, built.error());
    EXPECT_TRUE(rt.wire_indices.empty() && rt.visibility_query.query_positions.empty());
    // A failed build clears the flags as well, so the same damaged mesh is not tried again until
    // something sets a flag.
    EXPECT_FALSE(rt.needs_source_rebuild || rt.needs_query_rebuild || rt.needs_gpu_refresh);
  }
}

// Compares floats bit for bit, which is stricter than ==: 0.0 and -0.0 count as different here,
// while equal NaN patterns count as the same.
std::vector<std::byte> bytes(const auto& span) {
  auto b = std::as_bytes(span);
  return {b.begin(), b.end()};
}

TEST(SurfaceBuild, SameResultWhateverTheThreadCount) {
  auto build = [](int threads) {
    MeshSurface s = make_surface(testing::uv_sphere(24, 48));
    // The arena caps how many threads the build's parallel loops may use; with 1 they run
    // serially, which gives the reference result.
    tbb::task_arena(threads).execute([&] { EXPECT_TRUE(rebuild_caches(s, {}, true)); });
    // Leaves the lambda by move or in place, not as a copy, so the built runtime state comes
    // along; a copy would have none.
    return s;
  };
  MeshSurface one = build(1);
  MeshSurface many = build(8);
  const SurfaceRuntime& a = surface_runtime(one);
  const SurfaceRuntime& b = surface_runtime(many);
  EXPECT_EQ(a.wire_indices, b.wire_indices);
  EXPECT_EQ(a.triangle_islands, b.triangle_islands);
  const VisibilityQueryMesh& qa = a.visibility_query;
  const VisibilityQueryMesh& qb = b.visibility_query;
  // Makes sure there is an outline to compare, as two empty ones would match trivially.
  EXPECT_GT(qa.padding_outline.size(), 0u);
  EXPECT_EQ(bytes(qa.padding_outline.span()), bytes(qb.padding_outline.span()));
  EXPECT_EQ(bytes(qa.query_positions.span()), bytes(qb.query_positions.span()));
  EXPECT_EQ(bytes(qa.query_uvs.span()), bytes(qb.query_uvs.span()));
  EXPECT_EQ(qa.source_triangles, qb.source_triangles);
  EXPECT_EQ(bytes(std::span(qa.source_barycentrics)), bytes(std::span(qb.source_barycentrics)));
  EXPECT_EQ(bytes(qa.hierarchy.nodes()), bytes(qb.hierarchy.nodes()));
  EXPECT_EQ(bytes(qa.hierarchy.references()), bytes(qb.hierarchy.references()));
}

TEST(SurfaceBuild, RebuildSurfacesBuildsTheDocumentAndTheOwnSurface) {
  Model model = Model::make_empty();
  model.surfaces.surfaces.push_back(make_surface(testing::uv_square()));
  MeshSurface broken = make_surface(testing::uv_square());
  // No states for two triangles: the mismatch that makes this surface fail to build.
  broken.source_triangle_states.clear();
  model.surfaces.surfaces.push_back(std::move(broken));
  model.surfaces.surfaces[0].visibility_mute = true;
  const std::vector<SurfaceBuildFailure> failures = rebuild_surfaces(model);
  // Must hold before failures[0] is read, so ASSERT is used to stop the test otherwise.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].surface_index, std::optional<std::size_t>(1));
  // make_surface had marked this surface as shown, so false here proves that rebuild_surfaces
  // resolved visibility again from the mute flag.
  EXPECT_FALSE(is_effectively_visible(model.surfaces.surfaces[0]));
  // Visibility follows the solo and mute flags alone, so a surface that failed to build still
  // counts as shown.
  EXPECT_TRUE(is_effectively_visible(model.surfaces.surfaces[1]));
  // The model's own plane is not in the document's list, yet its source stage has run as well.
  EXPECT_FALSE(surface_runtime(model.surfaces.uv_plane).needs_source_rebuild);
}

}  // namespace
}  // namespace core::model::surface
