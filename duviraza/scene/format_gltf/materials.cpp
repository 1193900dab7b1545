/*
 * Builds the texture and material lists of an imported scene from the document's JSON tree. The
 * order of steps matters: images named by some texture are decoded into the output, each glTF
 * texture is then mapped to a position there, and materials resolve their references through that
 * mapping. An image that cannot be decoded leaves a gap in the mapping, so a material just lacks
 * that texture, while a failing image uri ends the conversion. Grey textures split off for
 * metalness and roughness are appended behind the images, so positions already handed out stay
 * valid.
 */
#include "duviraza/scene/format_gltf/materials.hpp"

#include <cmath>
#include <map>
#include <optional>

#include "duviraza/image/load.hpp"
#include "duviraza/image/export.hpp"

namespace duviraza::scene::gltf {
namespace {

// Decodes an image and reduces it to 8 bits per channel, then back to
// floats, colour apart from alpha as every importer's texture holds it:
// glTF images always pass through 8-bit RGBA. Colour is multiplied by alpha
// only where a texture fills a colour canvas; a metallic-roughness or
// normal texture's values are not colour.
std::optional<IrTexture> decode_gltf_image(const Bytes& bytes, std::string name) {
  auto decoded = image::decode_image_rgba32f(bytes, name, false);
  if (!decoded) return std::nullopt;
  for (auto& px : decoded->pixels) {
    px = {image::quantize_channel(px.x, 255) / 255.0f, image::quantize_channel(px.y, 255) / 255.0f,
          image::quantize_channel(px.z, 255) / 255.0f, image::quantize_channel(px.w, 255) / 255.0f};
  }
  return std::move(*decoded);
}

// Copies an image's bytes out of the document's binary data. A missing offset counts as 0, but a
// missing length gives nothing.
std::optional<Bytes> image_bytes_from_view(const GltfDocument& doc, const JsonValue* views, const JsonValue& image) {
  const JsonValue* v = image.find("bufferView");
  const auto index = v ? v->as_unsigned() : std::nullopt;
  const JsonValue* view = index && views ? views->at(*index) : nullptr;
  if (!view) return std::nullopt;
  std::uint64_t offset = 0;
  if (const JsonValue* o = view->find("byteOffset"); o && o->as_unsigned()) offset = *o->as_unsigned();
  const JsonValue* l = view->find("byteLength");
  const auto length = l ? l->as_unsigned() : std::nullopt;
  // Subtracting instead of adding offset and length keeps huge values from wrapping round. With
  // 100 bytes and offset 90, a length of 20 exceeds the remaining 10 and is refused.
  if (!length || offset > doc.binary.size() || *length > doc.binary.size() - offset) return std::nullopt;
  return Bytes(doc.binary.begin() + static_cast<std::ptrdiff_t>(offset),
               doc.binary.begin() + static_cast<std::ptrdiff_t>(offset + *length));
}

// Follows a material's texture reference to a position in the output textures. A missing
// reference, an index past the list and a texture without a usable image all give nothing.
std::optional<std::uint64_t> texture_ref(const JsonValue* info, const std::vector<std::optional<std::uint64_t>>& sources) {
  const JsonValue* index = info ? info->find("index") : nullptr;
  const auto i = index ? index->as_unsigned() : std::nullopt;
  if (!i || *i >= sources.size()) return std::nullopt;
  return sources[*i];
}

}  // namespace

IrTexture split_channel_texture(const IrTexture& source, int channel, std::string name) {
  IrTexture out;
  out.name = std::move(name);
  out.width = source.width;
  out.height = source.height;
  out.pixels.reserve(source.pixels.size());
  for (const auto& px : source.pixels) {
    const float c = channel == 2 ? px.z : px.y;
    out.pixels.push_back({c, c, c, 1.0f});
  }
  return out;
}

std::expected<GltfMaterials, SceneIoError> convert_gltf_materials(const GltfDocument& doc,
                                                                  const filesys::PersistentFile& file) {
  GltfMaterials out;
  const JsonValue& root = doc.json;
  const JsonValue* textures = root.find("textures");
  const JsonValue* images = root.find("images");
  const JsonValue* views = root.find("bufferViews");

  // Maps image numbers to output positions, which drift apart once an image is left out: if only
  // images 0 and 2 are used, 2 maps to 1.
  std::map<std::uint64_t, std::uint64_t> image_textures;
  if (images && images->is_array()) {
    // Images that no texture names are not even resolved, so a broken uri among them cannot fail
    // the import.
    std::vector<bool> used(images->size(), false);
    if (textures)
      for (const JsonValue& t : textures->items())
        if (const JsonValue* s = t.find("source"); s && s->as_unsigned() && *s->as_unsigned() < used.size())
          used[*s->as_unsigned()] = true;
    for (std::uint64_t i = 0; i < used.size(); ++i) {
      if (!used[i]) continue;
      const JsonValue& image = *images->at(i);
      const JsonValue* name_value = image.find("name");
      std::string name = name_value && name_value->as_string() ? *name_value->as_string() : "texture_" + std::to_string(i);
      std::optional<Bytes> bytes;
      // A string uri takes precedence; the buffer view is read only when there is none.
      if (const JsonValue* uri = image.find("uri"); uri && uri->as_string()) {
        auto resolved = resolve_uri_bytes(file, *uri->as_string());
        if (!resolved) return std::unexpected(resolved.error());
        bytes = std::move(*resolved);
      } else {
        bytes = image_bytes_from_view(doc, views, image);
      }
      if (!bytes) continue;
      auto texture = decode_gltf_image(*bytes, std::move(name));
      if (!texture) continue;
      image_textures[i] = out.textures.size();
      out.textures.push_back(std::move(*texture));
    }
  }

  std::vector<std::optional<std::uint64_t>> sources;
  if (textures)
    for (const JsonValue& t : textures->items()) {
      // Every texture adds an entry, even an empty one, because `texture_ref` looks entries up by
      // the glTF texture number.
      const JsonValue* s = t.find("source");
      const auto it = s && s->as_unsigned() ? image_textures.find(*s->as_unsigned()) : image_textures.end();
      sources.push_back(it == image_textures.end() ? std::nullopt : std::optional(it->second));
    }

  // Keyed by the source's output position, so materials that share a metallic-roughness image,
  // even through different glTF textures, share one pair of splits.
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> splits;
  // `items()` is empty for a value that is not an array, so a malformed list simply yields no
  // materials.
  if (const JsonValue* materials = root.find("materials"))
    for (const JsonValue& m : materials->items()) {
      IrMaterial material;
      if (const JsonValue* pbr = m.find("pbrMetallicRoughness")) {
        material.base_color_texture = texture_ref(pbr->find("baseColorTexture"), sources);
        if (const JsonValue* f = pbr->find("baseColorFactor"); f && f->size() > 0) {
          float c[4] = {1, 1, 1, 1};
          for (std::uint64_t k = 0; k < 4; ++k)
            if (const JsonValue* e = f->at(k); e && e->as_double()) c[k] = static_cast<float>(*e->as_double());
          // Only a numeric fourth component triggers premultiplication: (0.5, 1, 0, 0.5) is stored
          // as (0.25, 0.5, 0, 0.5). Without it the colour is kept as read, with alpha 1.
          const JsonValue* alpha = f->at(3);
          if (alpha && alpha->as_double()) material.base_color = {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
          else material.base_color = {c[0], c[1], c[2], 1.0f};
        }
        if (const JsonValue* r = pbr->find("roughnessFactor"); r && r->as_double())
          material.roughness = static_cast<float>(*r->as_double());
        if (const JsonValue* r = pbr->find("metallicFactor"); r && r->as_double())
          material.metalness = static_cast<float>(*r->as_double());
        if (auto p = texture_ref(pbr->find("metallicRoughnessTexture"), sources)) {
          auto it = splits.find(*p);
          if (it == splits.end()) {
            // Room first, so the source stays in place while both splits are added.
            if (out.textures.capacity() < out.textures.size() + 2) out.textures.reserve(2 * out.textures.size() + 2);
            const IrTexture& source = out.textures[*p];
            // Taken before either split is added: with 3 textures present, metallic becomes 3 and
            // roughness 4.
            const std::uint64_t metallic = out.textures.size();
            out.textures.push_back(split_channel_texture(source, 2, source.name + "_metallic"));
            out.textures.push_back(split_channel_texture(source, 1, source.name + "_roughness"));
            it = splits.emplace(*p, std::pair{metallic, metallic + 1}).first;
          }
          material.metalness_texture = it->second.first;
          material.roughness_texture = it->second.second;
        }
      }
      material.normal_texture = texture_ref(m.find("normalTexture"), sources);
      // Refers to the whole decoded texture, even when the metallic-roughness splits come from the
      // same image.
      material.occlusion_texture = texture_ref(m.find("occlusionTexture"), sources);
      // Added even when nothing could be read, so that a material's position equals its glTF
      // number.
      out.materials.push_back(material);
    }
  return out;
}

}  // namespace duviraza::scene::gltf
