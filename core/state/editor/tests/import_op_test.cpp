/*
 * Writes small OBJ, MTL, glTF and junk files into the test's folder, dispatches import actions on
 * them, and checks the document, the editor state, the posted messages and the undo count. Mesh
 * and scene imports add to the document at once. A scene file import instead parks the scene, in a
 * new setup when the document is empty and otherwise as the pending import, which a later action
 * adds to the document or turns into a new one. A last path fills a setup that already exists.
 * Messages pile up across dispatches until cleared, so the order of steps within a test matters.
 */
#include "core/state/editor/import_op.hpp"

#include <gtest/gtest.h>

#include "duviraza/scene/tests/gltf_fixture.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using application::notification::NotificationKind;
namespace gltf = duviraza::scene::gltf::testing;

// A unit quad with UVs as two triangles; `extra` goes before the faces.
std::string quad_obj(const std::string& extra = "") {
  // The two faces share the diagonal from corner 1 to corner 3, so four positions give two
  // triangles. A `usemtl` line in `extra` covers both faces, since it applies to the faces after
  // it.
  return "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" + extra +
         "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
}

// One triangle as a binary glTF, its mesh named "Tri".
gltf::Bytes triangle_glb() {
  // Three corners of three 4-byte floats make 36 bytes. The byte lengths, the count and the bounds
  // in the JSON below describe exactly these floats and must change with them.
  gltf::Bytes bin;
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) gltf::put_f32(bin, f);
  const std::string json =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
      R"("meshes":[{"name":"Tri","primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],)"
      R"("scenes":[{"nodes":[0]}],"scene":0})";
  return gltf::make_glb(json, &bin);
}

class ImportOps : public EditorTest {
 protected:
  // The content is on disk before the handle is made. A caller may drop the handle when it only
  // needs the file to exist, as for a material library that an OBJ names.
  filesys::PersistentFile file(const std::string& name, std::string_view content) {
    write_bytes(tmp_ / name, content);
    return filesys::PersistentFile::file_system(tmp_ / name);
  }
  filesys::PersistentFile glb_file(const std::string& name) {
    // The view passed on points into `bytes`, so the local has to live until the file is written.
    // The size is given explicitly because binary glTF contains zero bytes.
    const auto bytes = triangle_glb();
    return file(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // The mask is not among the custom domains, so a fresh document counts as empty although it has
  // one domain.
  bool has_content() const {
    return !model.domains.custom.empty() || !model.texture_sets.empty() || !model.surfaces.surfaces.empty();
  }
};

// ---------------------------------------------------------------------------
// Mesh surfaces

TEST_F(ImportOps, MeshFileBecomesOneSurfaceWithoutUndo) {
  const auto quad = file("quad.obj", quad_obj());
  dispatch(ImportMeshSurface{quad});
  ASSERT_EQ(model.surfaces.surfaces.size(), 1u);
  const auto& s = model.surfaces.surfaces[0];
  EXPECT_EQ(s.name, "");
  EXPECT_EQ(s.source_mesh.triangle_count(), 2u);
  EXPECT_EQ(s.source_triangle_states, (std::vector<core::model::TriangleState>(2, {1, 1})));
  EXPECT_FALSE(s.texture_set_idx.has_value());
  EXPECT_FALSE(s.normal_map.has_value());
  EXPECT_EQ(s.symmetry, core::model::SymmetryConfig{});
  // No surface was active before, so the imported one became it.
  EXPECT_EQ(model.surfaces.active_surface_idx, 0u);
  EXPECT_EQ(messages(), std::vector<std::string>{"Mesh surface quad.obj imported."});
  EXPECT_EQ(undo_count(), 0u);

  // Puts another surface in front and makes it the active one. The first import moves to index 1
  // and the next lands at index 2, which is why those two meshes are compared.
  model.surfaces.active_surface_idx.reset();
  model.surfaces.surfaces.insert(model.surfaces.surfaces.begin(), surface_of("First"));
  model.surfaces.active_surface_idx = 0;
  dispatch(ImportMeshSurface{quad});
  ASSERT_EQ(model.surfaces.surfaces.size(), 3u);
  EXPECT_EQ(model.surfaces.surfaces[2].source_mesh, model.surfaces.surfaces[1].source_mesh);
  EXPECT_EQ(model.surfaces.active_surface_idx, 0u) << "an active surface stays active";
}

TEST_F(ImportOps, MeshFileMaterialsAreNotRead) {
  // missing.mtl is never written, so the import succeeding also shows that the library is not
  // needed.
  dispatch(ImportMeshSurface{file("quad.obj", quad_obj("mtllib missing.mtl\nusemtl Paint\n"))});
  EXPECT_EQ(model.surfaces.surfaces.size(), 1u);
  EXPECT_TRUE(model.texture_sets.empty());
}

TEST_F(ImportOps, MeshFileFailuresChangeNothing) {
  struct Row {
    std::string name;
    std::string content;
    std::string message;
  };
  // Each message is compared as a prefix, which leaves the detail after "Could not import mesh: "
  // open. In far.obj, 1e39 is beyond the largest float, about 3.4e38.
  const Row rows[] = {
      {"model.ply", "ply\n", "Failed to import mesh surface from model.ply: UnsupportedFormat"},
      {"materials.gltf", R"({"asset":{"version":"2.0"},"buffers":[],"materials":[{"name":"Paint"}]})",
       "Failed to import mesh surface from materials.gltf: no meshes found in file"},
      {"far.obj", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "Could not import mesh: "},
  };
  for (const auto& r : rows) {
    // Without this, messages of earlier rows would break the count of one.
    clear_notifications();
    dispatch(ImportMeshSurface{file(r.name, r.content)});
    ASSERT_EQ(messages().size(), 1u) << r.name;
    EXPECT_EQ(messages()[0].substr(0, r.message.size()), r.message);
    EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  }
  EXPECT_TRUE(model.surfaces.surfaces.empty());
}

// ---------------------------------------------------------------------------
// Scenes

TEST_F(ImportOps, SceneAddsSurfacesAndTextureSetsFromMaterials) {
  add_custom_domain("Color", core::model::CanvasFormat::ByteColor, core::model::DomainUsage::Color);
  // The OBJ refers to this library by name, so it has to be in the folder before the import runs.
  file("paint.mtl", "newmtl Paint\nKd 1 0 0\n");
  dispatch(ImportScene{file("quad.obj", quad_obj("mtllib paint.mtl\nusemtl Paint\n"))});
  ASSERT_EQ(model.surfaces.surfaces.size(), 1u);
  ASSERT_EQ(model.texture_sets.size(), 1u) << "the material gives a texture set";
  EXPECT_EQ(model.surfaces.surfaces[0].texture_set_idx, 0u);
  EXPECT_EQ(model.surfaces.active_surface_idx, 0u);
  EXPECT_TRUE(messages().empty()) << "success posts nothing";
  EXPECT_EQ(undo_count(), 0u);

  // Both actions fail with the same text, and the list is expected to hold it once.
  dispatch(ImportScene{file("model.ply", "ply\n")});
  dispatch(ImportSceneFile{file("model.ply", "ply\n")});
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to import scene from model.ply: UnsupportedFormat"});
  EXPECT_EQ(model.surfaces.surfaces.size(), 1u);
}

TEST_F(ImportOps, SceneFileGoesToTheSetupOfAnEmptyDocumentOrThePendingImport) {
  ASSERT_FALSE(has_content());
  dispatch(ImportSceneFile{glb_file("first.glb")});
  ASSERT_TRUE(editor.initial_setup.has_value());
  const auto& setup = *editor.initial_setup;
  ASSERT_TRUE(setup.scene.has_value());
  EXPECT_EQ(setup.domain_setup.get(), 0);
  EXPECT_EQ(setup.resolution_policy.get(), 0);
  EXPECT_EQ(setup.texture_set_display_policy.get(), 0);
  EXPECT_EQ(setup.resolution.get(), (mathlib::UVec2{4096, 4096}));
  EXPECT_FALSE(editor.pending_import.has_value());

  // A custom domain alone is content: the scene waits as the pending import,
  // a second one replacing the first.
  add_custom_domain("Color", core::model::CanvasFormat::ByteColor, core::model::DomainUsage::Color);
  // The triangle has three positions and the quad four, so the position count tells which scene is
  // held.
  dispatch(ImportSceneFile{glb_file("second.glb")});
  ASSERT_TRUE(editor.pending_import.has_value());
  dispatch(ImportSceneFile{file("third.obj", quad_obj())});
  ASSERT_TRUE(editor.pending_import.has_value());
  EXPECT_EQ(editor.pending_import->meshes.size(), 1u);
  EXPECT_EQ(editor.pending_import->meshes[0].positions.size(), 4u) << "the quad replaced the triangle";

  // Adding the scene uses up the pending import, so the second dispatch finds none and the surface
  // count stays at 1.
  dispatch(AddPendingSceneToDocument{});
  EXPECT_FALSE(editor.pending_import.has_value());
  EXPECT_EQ(model.surfaces.surfaces.size(), 1u);
  dispatch(AddPendingSceneToDocument{});
  EXPECT_EQ(model.surfaces.surfaces.size(), 1u) << "without a pending import nothing happens";
}

// The new document starts its undo history afresh: the old document's steps
// would otherwise restore its layers into the new one.
TEST_F(ImportOps, DocumentFromThePendingSceneStartsEmptyWithAFreshHistory) {
  // The custom domain makes the document non-empty, so the scene file below becomes the pending
  // import rather than a setup.
  add_custom_domain("Color", core::model::CanvasFormat::ByteColor, core::model::DomainUsage::Color);
  model.texture_sets.push_back(set_of({}));
  // Leaves one undo step behind, so the count of 0 at the end proves that the history was dropped.
  dispatch(CreateTextureSet{"Old"});
  ASSERT_EQ(undo_count(), 1u);
  dispatch(ImportSceneFile{glb_file("avatar.glb")});
  // Any non-zero size will do: a width of 0 afterwards can then only come from a reset.
  editor.uv_plane_cache = UvPlaneCache{64, 64, 1.0f};

  dispatch(CreateDocumentFromPendingScene{});
  EXPECT_EQ(model.domains, core::model::DomainContainer{});
  EXPECT_TRUE(model.texture_sets.empty());
  EXPECT_EQ(model.surfaces, core::model::SurfaceContainer{});
  EXPECT_TRUE(model.references.images.empty());
  EXPECT_EQ(model.export_profile, core::model::ExportProfile{});
  EXPECT_EQ(model.layout.panels.size(), 1u);
  EXPECT_EQ(model.layout.distribution, core::model::PanelDistribution::Single);
  // The one domain left is the mask; "Color" went with the old document.
  EXPECT_EQ(model.domains.count(), 1u);
  EXPECT_EQ(model.domains.mask.name.str(), "Mask");
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(editor.uv_plane_cache.width, 0u) << "the UV plane is built again for the new document";
  EXPECT_EQ(host.viewport_syncs, 1);
  EXPECT_FALSE(editor.pending_import.has_value());
  // The scene has moved from the pending import into a setup, and no surface has been made from it
  // yet.
  ASSERT_TRUE(editor.initial_setup.has_value());
  EXPECT_TRUE(editor.initial_setup->scene.has_value());
}

TEST_F(ImportOps, SceneIntoTheSetup) {
  // Without a set-up the file is not even read.
  dispatch(ImportSceneIntoSetup{filesys::PersistentFile::file_system(tmp_ / "missing.glb")});
  // The named file does not exist, so trying to read it would have posted a failure.
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(editor.initial_setup.has_value());

  struct Row {
    std::string name;
    std::uint8_t policy;
  };
  // All three files hold the same bytes, so the name alone decides the policy: only the lower-case
  // ".vrm" gives 1.
  const Row rows[] = {{"avatar.vrm", 1}, {"avatar.VRM", 0}, {"avatar.glb", 0}};
  for (const auto& r : rows) {
    // A fresh setup for each row keeps the policy of 1 from the first row out of the next, which
    // expects 0.
    editor.initial_setup.emplace();
    // Taken before the import, so the ".vrm" row shows the value going from 0 to 1 under an
    // unchanged stamp.
    const auto stamp = editor.initial_setup->texture_set_display_policy.stamp();
    dispatch(ImportSceneIntoSetup{glb_file(r.name)});
    ASSERT_TRUE(editor.initial_setup->scene.has_value()) << r.name;
    EXPECT_EQ(editor.initial_setup->texture_set_display_policy.get(), r.policy) << r.name;
    EXPECT_EQ(editor.initial_setup->texture_set_display_policy.stamp(), stamp) << "the stamp stays";
  }
  // The setup of the last row is still in place with its scene. Unlike the other imports, this
  // failure text does not name the file.
  dispatch(ImportSceneIntoSetup{file("model.ply", "ply\n")});
  EXPECT_EQ(messages(), std::vector<std::string>{"Unsupported file format"});
  EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  EXPECT_TRUE(editor.initial_setup->scene.has_value()) << "the scene chosen before stays";

  dispatch(ClearSetupScene{});
  EXPECT_FALSE(editor.initial_setup->scene.has_value());
}

}  // namespace
}  // namespace editor_test
