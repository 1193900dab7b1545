/*
 * Builds one model with distinct, mostly non-trivial values in its domains, texture sets,
 * surfaces, references, export profile and layout, for tests that write it and read it back. Full
 * entries are paired with bare ones, so that both the present and the absent form of optional data
 * get exercised. The parts refer to each other by index, so reordering the texture sets or layers
 * changes what those indices name.
 */
#include "document_test_support.hpp"

namespace document_test {

using layer::CanvasLayer;
using layer::DomainStorage;
using layer::PixelKind;
using mathlib::color::BlendMode;
using mathlib::color::Color;
using mathlib::color::PickedColor;

Model make_rich_model() {
  Model model = Model::make_empty();
  model.domains.custom.push_back(Domain::make("Color", CanvasFormat::ByteColor, DomainUsage::Albedo));
  model.domains.custom.push_back(Domain::make("Height", CanvasFormat::FloatChannel, DomainUsage::Bump));
  model.domains.custom.push_back(Domain::make("Emission", CanvasFormat::FloatColor, DomainUsage::Color));
  model.domains.custom[0].edit_enabled = true;
  model.domains.custom[1].stochastic_dithering = false;
  {
    // The mutable borrow lives in its own block so that it ends before the model is handed on and
    // the colours are borrowed again.
    auto colors = model.domains.custom[2].paint_color.try_borrow_mut();
    (*colors)->primary.set(PickedColor::from_hsv(0.25f, 0.5f, 0.75f, 1.0f));
    (*colors)->secondary.set(PickedColor(Color{0.125f, 0.25f, 0.0f, 0.5f}));
  }
  model.domains.display_color_override = 3;

  TextureSet empty_set;
  empty_set.name = "Empty";
  empty_set.reference_resolution = {2048, 2048};
  empty_set.transparent = true;
  empty_set.display_mode = TextureSetDisplayMode::GpuForward;

  TextureSet set;
  set.name = "Body";
  set.active_layer_idx = 1;
  set.reference_resolution = {4, 3};
  // 300 is above 255, so it does not fit in a one-byte integer and needs a wider encoding.
  set.padding = 300;
  set.interpolation_mode = TextureSetInterpolationMode::Linear;
  set.uv_aspect_ratio = TextureSetUvAspectRatio::Square;
  CanvasLayer base;
  base.name = "Base";
  base.resolution = {4, 3};
  // One canvas of each of four pixel kinds, with a different last argument each, so that exchanged
  // canvases do not compare equal by accident. The last three kinds follow the formats of the
  // three custom domains.
  base.domain_storages = {DomainStorage::canvas(counting_canvas(PixelKind::R8, 4, 3, 1)),
                          DomainStorage::canvas(counting_canvas(PixelKind::Rgba8, 4, 3, 50)),
                          DomainStorage::canvas(counting_canvas(PixelKind::R32F, 4, 3, 100)),
                          DomainStorage::canvas(counting_canvas(PixelKind::Rgba32F, 4, 3, 150))};
  CanvasLayer top;
  top.name = "Top coat";
  top.visible = false;
  top.blend_factor = 0.5f;
  top.blend_mode = BlendMode::SoftLight;
  // A negative and a two-byte number together exercise the signed integer path.
  top.resolution = {-1, 300};
  top.alpha_lock = true;
  top.domain_storages = {DomainStorage::disabled(), DomainStorage::constant(Color{1.0f, 0.5f, 0.0f, 1.0f}),
                         DomainStorage::disabled(), DomainStorage::canvas(layer::CanvasStorage{})};
  set.layers = {base, top};
  model.texture_sets = {empty_set, set};

  TriangleMesh mesh;
  mesh.positions = SharedArray<mathlib::Vec3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.indices = SharedArray<std::uint32_t>({0, 1, 2});
  mesh.uvs = SharedArray<mathlib::Vec2>({{0, 0}, {1, 0}, {0, 1}});
  mesh.normals = SharedArray<mathlib::Vec3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  mesh.tangents = SharedArray<mathlib::Vec4>({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, -1}});
  MeshSurface painted = MeshSurface::make(mesh);
  painted.name = "Head";
  // The mesh has one triangle, so one state is enough; the reader refuses a surface with fewer
  // states than triangles.
  painted.source_triangle_states = {TriangleState{0, 1}};
  // Six bytes make 2 x 1 pixels of three bytes each.
  painted.normal_map = NormalMapData{SharedArray<std::uint8_t>({128, 128, 255, 127, 129, 250}), {2, 1}, {}};
  painted.texture_set_idx = 1;
  painted.symmetry.axis = {false, true, true};
  painted.symmetry.uv_axis = {true, false};
  // Changing a single column makes the matrix asymmetric, so a mix-up of rows and columns shows in
  // the comparison. These are floats 12 to 15 of the stored sequence.
  painted.symmetry.local_space.cols[3] = {0.5f, -2.0f, 3.0f, 1.0f};
  painted.symmetry.uv_local_space.cols[2] = {0.5f, 0.5f, 1.0f};
  painted.visibility_solo = true;
  // The empty mesh gives zero-length byte strings, and the unset normal map and texture set index
  // are written as nil.
  MeshSurface bare = MeshSurface::make(TriangleMesh{});
  bare.name = "Empty part";
  bare.visibility_mute = true;
  model.surfaces.surfaces = {painted, bare};
  // Index 0 is a real choice and must stay distinct from no active surface.
  model.surfaces.active_surface_idx = 0;

  ImageReference photo;
  photo.name = SharedText("photo.png");
  // The pixel count has to match the resolution, here 3 x 1.
  photo.pixels = {{255, 255, 255, 255}, {0, 0, 0, 0}, {200, 100, 50, 128}};
  photo.resolution = {3, 1};
  photo.position = {-1.5f, 2.0f};
  photo.scale = 0.25f;
  ImageReference hidden;
  hidden.visible = false;
  model.references.images = {photo, hidden};

  ExportTexture albedo;
  albedo.name_format = SharedText("$mesh_albedo");
  albedo.file_format.set(ImageFormat::Exr);
  albedo.texture_set = 1;
  albedo.channel_policy.set(ChannelPolicty::RGBChannels);
  albedo.layer_policy.set(LayerPolicy::SingleLayer);
  albedo.layer_export_index.set(1);
  albedo.resolution_policy.set(ResultionPolicy::Override);
  albedo.resolution_override.set({128, 64});
  albedo.active.set(true);
  // The gap in third place checks that an empty channel keeps its slot instead of shifting the one
  // after it.
  albedo.channels = {ExportChannel{1, 0}, ExportChannel{1, 1}, std::nullopt, ExportChannel{2, 3}};
  model.export_profile.textures = {albedo, ExportTexture{}};

  Panel uv = new_panel();
  uv.content = ViewportSceneContent::Uv2d;
  uv.id_hash = 300;
  uv.camera_3d.camera.projection = mathlib::camera::Orthographic{2.0f};
  uv.camera_3d.origin = {1.0f, 2.0f, 3.0f};
  uv.camera_2d.camera.size = 3.5f;
  uv.settings_3d.shading_mode.set(ShadingMode::Pbr);
  uv.settings_3d.background.set(Background3d::Environment);
  uv.settings_3d.hdri_intensity.set(2.0f);
  uv.settings_2d.use_pixel_grid.set(false);
  uv.settings_2d.background.set(Background2d::Color);
  uv.settings_reference_board.background_color.set(Color{0.0f, 0.0f, 0.0f, 1.0f});
  // Appended behind the panels the empty model already has, so tests find it with `back()`.
  model.layout.panels.push_back(uv);
  model.layout.distribution = PanelDistribution::Split;
  model.layout.split_direction = PanelSplitDirection::Vertical;
  model.layout.split_ratio.set(0.25f);
  return model;
}

}  // namespace document_test
