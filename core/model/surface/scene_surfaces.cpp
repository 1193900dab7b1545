/*
 * Turns an imported scene into surfaces, texture sets and normal maps of a model. The prepared
 * mesh is repaired, split by material, cut into triangles and converted to 32-bit source meshes;
 * the model is touched once all parts have converted. Each part with a known material then gets a
 * texture set whose channels are sampled from textures or filled with the material's factors.
 * Caches are rebuilt last, because that step is handed the finished list of texture sets.
 */
#include "core/model/surface/scene_surfaces.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "core/model/layer/picture_pixel.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "scene-ir/mesh/manifold.hpp"
#include "scene-ir/mesh/normals.hpp"
#include "scene-ir/mesh/preparation.hpp"
#include "scene-ir/mesh/split.hpp"
#include "scene-ir/mesh/tangents.hpp"
#include "scene-ir/mesh/topology.hpp"

// Sections: source meshes; channels from textures; the scene step.
namespace core::model::surface {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using scene_ir::mesh::IrMesh;
using scene_ir::scene::IrMaterial;
using scene_ir::scene::IrScene;
using scene_ir::scene::IrTexture;

// Has to stay 2^11: canvas_from_texture divides by it with a shift by 11, so the two change
// together.
constexpr std::uint32_t kImportedSize = 2048;

void print_line(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); }

// ---------------------------------------------------------------------------
// Source meshes

// A unit tangent for a corner whose tangent is unusable: the axis least
// aligned with the normal, made perpendicular to it.
Vec4 fallback_tangent(Vec3 normal) {
  // The x axis serves until |n.x| reaches 0.9, then the y axis. Either way the part left after
  // removing the normal's share is at least about 0.43 long, so it can be normalised. A normal of
  // (0, 0, 1) gives (1, 0, 0, 1); a normal of (1, 0, 0) gives (0, 1, 0, 1). A zero normal has no
  // perpendicular to choose, so x is returned.
  const Vec3 n = mathlib::normalize_or_zero(normal);
  if (n == Vec3{}) return {1, 0, 0, 1};
  const Vec3 axis = std::fabs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 t = mathlib::normalize_or_zero(axis - n * mathlib::dot(axis, n));
  return {t.x, t.y, t.z, 1.0f};
}

bool is_usable_tangent(const Vec4& t) {
  // A NaN or infinity in x, y or z carries into the sum, so one finiteness test covers all three.
  // The limit is on the squared length: 1e-12 means a length of 1e-6.
  const float len2 = t.x * t.x + t.y * t.y + t.z * t.z;
  return std::isfinite(len2) && len2 > 1e-12f && std::isfinite(t.w);
}

template <typename T>
std::vector<T> per_corner_or(std::optional<std::vector<T>> list, std::size_t corners, T fallback) {
  // A list of the wrong length is dropped whole, not padded or cut, since its entries can't be
  // matched to corners. The result has exactly one entry per corner, which lets from_ir_mesh index
  // it without further checks.
  if (list && list->size() == corners) return std::move(*list);
  return std::vector<T>(corners, fallback);
}

// ---------------------------------------------------------------------------
// Channels from textures

bool valid_texture(const std::optional<std::uint64_t>& index, const IrScene& scene) {
  return index && *index < scene.textures.size();
}

// A texture replaces the constant and is not multiplied by it. The constant is used when the
// material names no texture, when the index is past the list, or when the canvas can't be created;
// that last error is not passed on. A texture of zero width or height still counts as a texture
// and gives a zero canvas.
layer::DomainStorage channel_from(const IrScene& scene, const std::optional<std::uint64_t>& texture,
                                  CanvasFormat format, layer::Color constant) {
  if (valid_texture(texture, scene)) {
    auto canvas = canvas_from_texture(scene.textures[*texture], format);
    if (canvas) return layer::DomainStorage::canvas(std::move(*canvas));
  }
  return layer::DomainStorage::constant(constant);
}

layer::DomainStorage domain_storage_for(const Domain& domain, const IrMaterial& material, const IrScene& scene) {
  switch (domain.usage) {
    case DomainUsage::LayerMask:
      return layer::DomainStorage::disabled();
    case DomainUsage::Color:
    case DomainUsage::Albedo: {
      const Vec4 c = material.base_color;
      return channel_from(scene, material.base_color_texture, domain.format, {c.x, c.y, c.z, c.w});
    }
    case DomainUsage::Bump:
      // No material field feeds this channel, so it starts as the same constant for each import.
      return layer::DomainStorage::constant({0.5f, 0.5f, 0.5f, 1.0f});
    case DomainUsage::Metalness: {
      if (valid_texture(material.metalness_texture, scene)) {
        print_line("Using metalness texture index " + std::to_string(*material.metalness_texture));
      }
      // The single factor is repeated in red, green and blue with alpha 1, the same shape as the
      // colour constant channel_from takes.
      const float m = material.metalness;
      return channel_from(scene, material.metalness_texture, domain.format, {m, m, m, 1.0f});
    }
    case DomainUsage::Roughness: {
      if (valid_texture(material.roughness_texture, scene)) {
        print_line("Using roughness texture index " + std::to_string(*material.roughness_texture));
      }
      const float r = material.roughness;
      return channel_from(scene, material.roughness_texture, domain.format, {r, r, r, 1.0f});
    }
  }
  // Reached when the usage matches none of the cases. The switch has no default label, so
  // compilers can warn when a new usage is left out.
  return layer::DomainStorage::disabled();
}

// The first of base colour, metalness and roughness textures that the
// material names decides; an index past the textures gives the default.
mathlib::UVec2 reference_resolution_for(const IrMaterial& material, const IrScene& scene) {
  for (const auto* texture : {&material.base_color_texture, &material.metalness_texture, &material.roughness_texture}) {
    if (!*texture) continue;
    if (**texture < scene.textures.size()) {
      const IrTexture& t = scene.textures[**texture];
      return {t.width, t.height};
    }
    // Stops at the first texture named, even if its index is bad. With three textures, a base
    // colour index of 9 gives 2048 x 2048 although a later roughness index may be valid.
    break;
  }
  return {kImportedSize, kImportedSize};
}

TextureSet texture_set_for(const std::string& name, const IrMaterial& material, const IrScene& scene,
                           const DomainContainer& domains) {
  layer::CanvasLayer layer;
  layer.name = "Imported";
  layer.visible = true;
  layer.blend_factor = 1.0f;
  layer.blend_mode = layer::BlendMode::Mix;
  layer.resolution = {static_cast<std::int32_t>(kImportedSize), static_cast<std::int32_t>(kImportedSize)};
  layer.alpha_lock = false;
  // Storages are pushed in domain order, so entry i of the layer belongs to domain i of the
  // container.
  for (std::size_t i = 0; i < domains.count(); ++i) {
    layer.domain_storages.push_back(domain_storage_for(*domains.domain(i), material, scene));
  }
  TextureSet set;
  set.name = name;
  set.layers.push_back(std::move(layer));
  set.active_layer_idx = 0;
  set.padding = 1;
  set.transparent = false;
  set.interpolation_mode = TextureSetInterpolationMode::Nearest;
  set.display_mode = TextureSetDisplayMode::CpuDeferred;
  set.uv_aspect_ratio = TextureSetUvAspectRatio::ReferenceResolution;
  // Keeps the texture's own size, while the layer is 2048 square whatever was imported: a 4096 x
  // 1024 base colour gives a reference of 4096 x 1024.
  set.reference_resolution = reference_resolution_for(material, scene);
  return set;
}

}  // namespace

std::string SceneSurfacesError::text() const {
  // The preparation's text already stands alone. Past this test the variant holds the other
  // alternative, so the std::get below finds it.
  if (const auto* prepare = std::get_if<scene_ir::mesh::MeshPrepareError>(&cause)) return prepare->text();
  return "mesh '" + mesh + "': " + std::string(std::get<SurfaceMeshError>(cause).message());
}

std::expected<TriangleMesh, SurfaceMeshError> from_ir_mesh(IrMesh mesh) {
  using Kind = SurfaceMeshError::Kind;
  // The limits are checked before any work, so the narrowing casts further down lose nothing. An
  // index of 4294967295 still passes; one more is refused.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::size_t corners = mesh.indices.size();
  if (mesh.positions.size() > kMax) return std::unexpected(SurfaceMeshError{Kind::TooManyVertices});
  if (corners > kMax) return std::unexpected(SurfaceMeshError{Kind::TooManyCorners});
  if (corners % 3 != 0) return std::unexpected(SurfaceMeshError{Kind::IndexCountNotTriangles});
  for (std::uint64_t v : mesh.indices) {
    if (v > kMax) return std::unexpected(SurfaceMeshError{Kind::TooManyVertices});
  }

  // Normals are completed before tangents are generated, so the generator is handed a mesh that
  // has them.
  scene_ir::mesh::compute_vertex_normals(mesh);
  if (!mesh.tangents || mesh.tangents->size() != corners) mesh.tangents = scene_ir::mesh::generate_tangents(mesh);

  std::vector<std::uint32_t> indices(corners);
  for (std::size_t c = 0; c < corners; ++c) indices[c] = static_cast<std::uint32_t>(mesh.indices[c]);
  std::vector<Vec2> uvs = per_corner_or(std::move(mesh.uvs), corners, Vec2{0, 0});
  std::vector<Vec3> normals = per_corner_or(std::move(mesh.normals), corners, Vec3{0, 1, 0});
  std::vector<Vec4> tangents = per_corner_or(std::move(mesh.tangents), corners, Vec4{1, 0, 0, 1});
  // Runs after the lists are filled, because the fallback reads the corner's normal. It covers
  // imported and generated tangents alike.
  for (std::size_t c = 0; c < corners; ++c) {
    if (!is_usable_tangent(tangents[c])) tangents[c] = fallback_tangent(normals[c]);
  }

  TriangleMesh out;
  out.positions = SharedArray<Vec3>(std::move(mesh.positions));
  out.indices = SharedArray<std::uint32_t>(std::move(indices));
  out.uvs = SharedArray<Vec2>(std::move(uvs));
  out.normals = SharedArray<Vec3>(std::move(normals));
  out.tangents = SharedArray<Vec4>(std::move(tangents));
  return out;
}

std::expected<layer::CanvasStorage, layer::CanvasError> canvas_from_texture(const IrTexture& texture,
                                                                            CanvasFormat format) {
  // Every importer's texture holds colour apart from alpha: a colour canvas
  // takes it multiplied, as it takes an imported picture.
  constexpr layer::PictureColor kTextureColor = layer::PictureColor::ApartFromAlpha;
  auto canvas = layer::Canvas::create(format, kImportedSize, kImportedSize);
  // Returns a creation error unchanged, or the untouched canvas for an empty texture. The early
  // exit also keeps h - 1 and w - 1 below from wrapping around at zero.
  if (!canvas || texture.width == 0 || texture.height == 0) return canvas;
  const std::uint64_t w = texture.width;
  const std::uint64_t h = texture.height;
  layer::CanvasStorage& target = *canvas;
  // Tasks get separate row ranges, so no two of them write the same pixel.
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, kImportedSize, 64),
                    [&](const tbb::blocked_range<std::uint32_t>& rows) {
                      for (std::uint32_t i = rows.begin(); i != rows.end(); ++i) {
                        // The flip is in 2047 - i. For a texture 4 rows high, canvas row 0 gives
                        // (2047 * 4) >> 11 = 3, the last texture row, and canvas row 2047 gives 0.
                        // The 64-bit h keeps the product from overflowing.
                        const std::uint64_t sy = std::min(((kImportedSize - 1 - i) * h) >> 11, h - 1);
                        for (std::uint32_t j = 0; j < kImportedSize; ++j) {
                          const std::uint64_t sx = std::min((j * w) >> 11, w - 1);
                          const std::uint64_t index = sx + sy * w;
                          const Vec4 p = index < texture.pixels.size() ? texture.pixels[index] : Vec4{};
                          target.set_pixel(j, i, layer::picture_pixel_for_canvas(p, format, kTextureColor));
                        }
                      }
                    });
  return canvas;
}

std::optional<NormalMapData> normal_map_from_texture(const IrTexture& texture) {
  // The product is formed in 64 bits, so large sizes can't wrap to a matching count. A 0 x 0
  // texture without pixels passes and gives an empty map.
  if (texture.pixels.size() != std::uint64_t{texture.width} * texture.height) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(texture.pixels.size() * 3);
  auto to_byte = [](float c) {
    // NaN is caught first because std::clamp would hand it through, and converting it to an
    // integer is undefined. Infinities clamp to 0 or 1; 0.5 becomes 127.5 and is cut to 127.
    const float clamped = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(clamped * 255.0f);
  };
  for (const Vec4& p : texture.pixels) {
    bytes.push_back(to_byte(p.x));
    bytes.push_back(to_byte(p.y));
    bytes.push_back(to_byte(p.z));
  }
  NormalMapData map;
  map.pixels = SharedArray<std::uint8_t>(std::move(bytes));
  map.resolution = {texture.width, texture.height};
  return map;
}

std::expected<void, SceneSurfacesError> add_scene_surfaces(const IrScene& scene, Model& model) {
  if (scene.meshes.empty()) return {};
  auto prepared = scene_ir::mesh::prepare_mesh(scene);
  if (!prepared) return std::unexpected(SceneSurfacesError{prepared.error(), {}});
  IrMesh mesh = std::move(*prepared);
  // Repairs while faces of different materials still belong to one mesh, before the split
  // separates them.
  scene_ir::mesh::fix_non_manifold(mesh);

  struct Part {
    TriangleMesh mesh;
    std::string name;
    std::optional<std::uint8_t> material;
  };
  std::vector<IrMesh> pieces;
  // Runs parallel to pieces: both branches below add one entry per piece, and the conversion loop
  // reads the two by the same index.
  std::vector<std::optional<std::uint8_t>> piece_material;
  if (mesh.face_materials && !mesh.face_materials->empty()) {
    pieces = scene_ir::mesh::split_by_material(mesh);
    for (const IrMesh& piece : pieces) {
      // The split groups faces by material, so the first face speaks for the whole piece.
      piece_material.push_back(piece.face_materials && !piece.face_materials->empty()
                                   ? std::optional<std::uint8_t>(piece.face_materials->front())
                                   : std::nullopt);
    }
  } else {
    pieces.push_back(mesh);
    piece_material.push_back(std::nullopt);
  }

  // Every part is converted before anything is added, so a part that cannot
  // be a surface leaves the document as it was.
  std::vector<Part> parts;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    IrMesh& piece = pieces[i];
    // The name is built before the piece is moved into from_ir_mesh. A piece without a name takes
    // the prepared mesh's, so "Body" with material 2 becomes "Body_mat2".
    std::string name = piece.name.empty() ? mesh.name : piece.name;
    if (piece_material[i]) name += "_mat" + std::to_string(*piece_material[i]);
    // Must precede the conversion, which refuses corner counts that are not a multiple of 3: a
    // lone quad has 4 corners, its two triangles have 6.
    scene_ir::mesh::fan_triangulate_faces(piece);
    auto triangles = from_ir_mesh(std::move(piece));
    if (!triangles) return std::unexpected(SceneSurfacesError{triangles.error(), mesh.name});
    parts.push_back({std::move(*triangles), std::move(name), piece_material[i]});
  }

  for (Part& part : parts) {
    MeshSurface surface = make_surface(std::move(part.mesh));
    surface.name = part.name;
    // A part whose material index is past the list is still added, with its "_mat" suffix but
    // without a texture set or normal map.
    if (part.material && *part.material < scene.materials.size()) {
      const IrMaterial& material = scene.materials[*part.material];
      model.texture_sets.push_back(texture_set_for(surface.name, material, scene, model.domains));
      // Taken right after the push, so it points at the new set even when the model already held
      // others.
      surface.texture_set_idx = model.texture_sets.size() - 1;
      if (valid_texture(material.normal_texture, scene)) {
        print_line("Using normal map texture index " + std::to_string(*material.normal_texture));
        surface.normal_map = normal_map_from_texture(scene.textures[*material.normal_texture]);
      }
    }
    print_line("  Added surface '" + surface.name + "' with material " +
               (part.material ? "Some(" + std::to_string(*part.material) + ")" : std::string("None")));
    model.surfaces.surfaces.push_back(std::move(surface));
  }

  // Goes over surfaces the model held before as well as the new ones. The returned result is
  // dropped because one unusable mesh should not undo the import; the surface's runtime keeps the
  // reason in build_error.
  for (MeshSurface& surface : model.surfaces.surfaces) (void)rebuild_caches(surface, model.texture_sets, true);
  (void)rebuild_caches(model.surfaces.uv_plane, model.texture_sets, false);
  if (!model.surfaces.active_surface_idx && !model.surfaces.surfaces.empty()) model.surfaces.active_surface_idx = 0;
  return {};
}

}  // namespace core::model::surface
