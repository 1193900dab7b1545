/*
 * Turns the textures and materials of a parsed FBX scene into scene textures and materials in two
 * passes that share one set of working maps. The texture pass walks the enabled maps of the
 * materials, loads the first candidate image that decodes and records its index in the output
 * list. The material pass loads nothing and only looks those indices up, so it has to run second,
 * with the same maps. Image bytes come from the texture itself, then its video, then files near
 * the FBX file. A failed load is logged and leaves the material's slot empty.
 */
#include "duviraza/scene/format_fbx/materials.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "duviraza/image/load.hpp"
#include "duviraza/scene/format_fbx/fbx_log.hpp"
#include "duviraza/scene/named_path.hpp"
#include "filesys/text.hpp"

// Sections: path texts, decoding, the texture pass, the material pass.
namespace duviraza::scene::fbx {
namespace {

namespace fs = std::filesystem;
using scene_ir::scene::IrMaterial;
using scene_ir::scene::IrTexture;

// The texture pass visits a material's maps in this order, so it also decides the order of newly
// loaded images: a base colour and a normal map with separate new images land at n and n + 1.
constexpr FbxMapKind kMapOrder[kFbxMapCount] = {
    FbxMapKind::PbrBaseColor, FbxMapKind::PbrRoughness,   FbxMapKind::PbrMetalness, FbxMapKind::PbrNormalMap,
    FbxMapKind::PbrAmbientOcclusion, FbxMapKind::FbxDiffuseColor, FbxMapKind::FbxNormalMap, FbxMapKind::FbxBump,
};

// Spaces go first and quotes second, so spaces inside the quotes stay part of the name. The result
// is a view into the caller's text and must not outlive it.
std::string_view trim_path_text(std::string_view s) {
  // The range from tab to carriage return holds the other ASCII blanks. Bytes of UTF-8 letters lie
  // outside it whether char is signed or not.
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// Roughness and metalness are fractions. Values derived from other models
// (a roughness from a classic material's shininess) can fall outside 0..1;
// they are clamped, and a value that is not a number takes `fallback`.
float unit_factor(double v, float fallback) {
  // This test has to come first: comparisons with NaN are false, so the clamp below would let it
  // through.
  if (std::isnan(v)) return fallback;
  return static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
}

std::string material_name(const FbxMaterial& m) {
  return m.name.empty() ? "material_" + std::to_string(m.typed_id) : m.name;
}

// Quotes and backslashes are escaped to keep item borders readable in the log: a"b and c\d become
// ["a\"b", "c\\d"].
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

// Candidate list of a map's texture: itself, then its file textures, each once.
std::vector<std::size_t> candidate_textures(const FbxScene& scene, std::size_t first) {
  // `first` must be a valid index, which the texture pass checks beforehand. The file textures'
  // own lists are not followed. For texture 4 with file textures 7, 4, 7 the result is 4, 7.
  std::vector<std::size_t> out{first};
  for (std::size_t t : scene.textures[first].file_textures)
    if (t < scene.textures.size() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  return out;
}

bool is_plain_file(const fs::path& p) {
  // With an error code, a missing or unreachable path counts as no file instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// ---- Loading one texture ----------------------------------------------------

// The candidate as written, with its backslashes as separators, and one
// folder up: textures often lie beside the FBX file's own folder.
std::optional<fs::path> search_candidate(const std::string& candidate, const std::optional<fs::path>& dir) {
  if (!dir) return std::nullopt;
  // The literal reading comes first because a backslash is an ordinary character in a POSIX file
  // name.
  std::vector<fs::path> tries{resolve_named_path(*dir, candidate, Backslash::Literal)};
  const bool has_backslash = candidate.find('\\') != std::string::npos;
  if (has_backslash) tries.push_back(resolve_named_path(*dir, candidate));
  tries.push_back(resolve_named_path(*dir, "../" + candidate));
  for (const fs::path& p : tries)
    if (is_plain_file(p)) return p;
  return std::nullopt;
}

// Each source that fails to decode falls through to the next one; nullopt means that none gave an
// image.
std::optional<IrTexture> load_one_texture(const FbxScene& scene, const FbxTexture& t,
                                          const std::optional<fs::path>& dir) {
  const std::string name = fbx_texture_name(t);
  if (!t.content.empty()) {
    auto image = decode_embedded_texture(t.content, name);
    if (image) return std::move(*image);
    fbx_log("Embedded decode failed for texture '" + name + "': " + image.error());
  }
  // The video is an index taken from the scene, so it is checked before use.
  if (t.video && *t.video < scene.videos.size()) {
    const FbxVideo& video = scene.videos[*t.video];
    std::string video_name = path_text_file_name(video.relative_filename)
                                 .value_or(path_text_file_name(video.filename).value_or(name));
    if (!video.content.empty()) {
      auto image = decode_embedded_texture(video.content, video_name);
      if (image) return std::move(*image);
      fbx_log("Video decode failed for texture '" + video_name + "': " + image.error());
    }
  }
  const std::vector<std::string> candidates = external_candidates(t);
  if (candidates.empty()) {
    fbx_log("No external path candidates for texture '" + name + "'");
    return std::nullopt;
  }
  fbx_log("Trying external candidates for '" + name + "': " + quoted_list(candidates));
  for (const std::string& c : candidates) {
    const auto found = search_candidate(c, dir);
    if (!found) {
      fbx_log("External candidate missing for texture '" + name + "': '" + c + "' (including ancestor search)");
      continue;
    }
    // A file that exists but cannot be decoded does not end the search: the next candidate text
    // may lead to another copy.
    auto image = image::load_texture_image(filesys::PersistentFile::file_system(*found));
    if (!image) {
      fbx_log("External decode failed for texture '" + name + "' at '" + c +
              "': " + std::string(image::image_load_error_name(image.error())));
      continue;
    }
    fbx_log("Loaded external texture '" + name + "' from candidate '" + c + "' -> '" + filesys::path_to_text(*found) +
            "'");
    return std::move(*image);
  }
  return std::nullopt;
}

}  // namespace

// ---- Path texts -------------------------------------------------------------

std::optional<std::string> path_text_file_name(std::string_view text) {
  const std::string_view s = trim_path_text(text);
  std::optional<std::string> last;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the end of the text closes the final
  // piece like a separator.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '/' || s[i] == '\\') {
      // Empty pieces are skipped, so "tex/wood.png/" still gives "wood.png", and a text of
      // separators alone gives nothing.
      if (i > start) last = std::string(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return last;
}

std::string fbx_texture_name(const FbxTexture& texture) {
  for (const std::string* s : {&texture.relative_filename, &texture.filename, &texture.absolute_filename})
    if (auto name = path_text_file_name(*s)) return *name;
  return texture.name.empty() ? "texture" : texture.name;
}

// The list runs from the most exact text to the bare file name, without duplicates. For
// C:\tex\wood.png it is C:\tex\wood.png, C:/tex/wood.png, tex/wood.png, C:/wood.png, wood.png.
std::vector<std::string> external_candidates(const FbxTexture& texture) {
  std::vector<std::string> list;
  auto add = [&](std::string x) {
    if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(std::move(x));
  };
  for (const std::string* s : {&texture.relative_filename, &texture.filename, &texture.absolute_filename}) {
    const std::string t(trim_path_text(*s));
    if (t.empty()) continue;
    add(t);
    std::string n = t;
    std::replace(n.begin(), n.end(), '\\', '/');
    add(n);
    // A drive prefix means nothing below the FBX file's folder, so the path is also offered
    // without it and its leading slashes, as a relative one.
    if (n.size() >= 3 && n[1] == ':') {
      std::string_view r = std::string_view(n).substr(2);
      while (!r.empty() && r.front() == '/') r.remove_prefix(1);
      if (!r.empty()) add(std::string(r));
    }
    const auto f = path_text_file_name(t);
    if (!f) continue;
    // The first folder joined to the file name covers textures whose middle folders were dropped:
    // maps/wood/a.png also gives maps/a.png. A path starting with a slash has no such first
    // folder.
    if (const std::size_t slash = n.find('/'); slash != std::string::npos && slash != 0) {
      const std::string d = n.substr(0, slash);
      // The two are equal for a text such as "a.png/", where the file name is also the first
      // piece.
      if (d != *f) add(d + "/" + *f);
    }
    add(*f);
  }
  return list;
}

// ---- Decoding ---------------------------------------------------------------

std::expected<IrTexture, std::string> decode_embedded_texture(std::span<const std::uint8_t> bytes,
                                                             std::string_view name) {
  auto image = image::decode_image_rgba32f(bytes, name, false);
  if (!image) return std::unexpected(std::string(image::image_load_error_name(image.error())));
  // Embedded images go through 8 bits per channel; the scale is a product
  // with the float nearest to 1/255, not a division.
  constexpr float kScale = 1.0f / 255.0f;
  auto to_byte = [](float v) {
    // Written as a negated comparison so that NaN becomes 0 along with zero and negative values.
    if (!(v > 0.0f)) return 0.0f;
    if (v >= 1.0f) return 255.0f;
    // For example 0.5 gives 127.5, which rounds to 128 and ends as about 0.50196.
    return std::round(v * 255.0f);
  };
  for (auto& p : image->pixels) {
    p.x = to_byte(p.x) * kScale;
    p.y = to_byte(p.y) * kScale;
    p.z = to_byte(p.z) * kScale;
    p.w = to_byte(p.w) * kScale;
  }
  image->name = std::string(name);
  return std::move(*image);
}

// ---- The texture pass -------------------------------------------------------

void resolve_fbx_textures(const FbxScene& scene, const filesys::PersistentFile& file, std::vector<IrTexture>& textures,
                          FbxWorkingMaps& maps) {
  // Without a folder the file search finds nothing, and only embedded images can load.
  const std::optional<fs::path> dir = scene_file_folder(file);

  for (const FbxMaterial& material : scene.materials) {
    for (FbxMapKind kind : kMapOrder) {
      const FbxMaterialMap& map = material.map(kind);
      if (!map.texture || *map.texture >= scene.textures.size()) continue;
      if (map.feature_disabled || !map.texture_enabled) {
        fbx_log("Material '" + material_name(material) + "' map '" + fbx_map_name(kind) +
                "' has texture but is disabled (feature_disabled=" + (map.feature_disabled ? "true" : "false") +
                ", texture_enabled=" + (map.texture_enabled ? "true" : "false") + ")");
        continue;
      }
      const std::size_t t0 = *map.texture;
      // Maps that share a texture share its image. Only successes are recorded, so a texture that
      // failed is tried again at its next use.
      if (maps.resolved_textures.contains(t0)) continue;
      const std::vector<std::size_t> candidates = candidate_textures(scene, t0);
      // The result is stored for the whole candidate group, but try_emplace keeps an index that
      // another candidate already had.
      auto record = [&](std::uint64_t index) {
        maps.resolved_textures[t0] = index;
        for (std::size_t c : candidates) maps.resolved_textures.try_emplace(c, index);
      };

      bool reused = false;
      // Loaded images are looked for across all candidates before any decoding. If texture 4 lists
      // file texture 7 and 7 is already image 2, texture 4 becomes image 2 too.
      for (std::size_t c : candidates) {
        if (auto it = maps.loaded_textures.find(c); it != maps.loaded_textures.end()) {
          record(it->second);
          fbx_log("Reusing texture '" + fbx_texture_name(scene.textures[t0]) + "' as index " +
                  std::to_string(it->second));
          reused = true;
          break;
        }
      }
      if (reused) continue;

      for (std::size_t c : candidates) {
        auto image = load_one_texture(scene, scene.textures[c], dir);
        if (!image) continue;
        // Taken before the append, this is the new image's position; images already in the list
        // shift it.
        const std::uint64_t index = textures.size();
        fbx_log("Loaded texture '" + fbx_texture_name(scene.textures[t0]) + "' -> image '" + image->name + "' (" +
                std::to_string(image->width) + "x" + std::to_string(image->height) + ") as index " +
                std::to_string(index));
        textures.push_back(std::move(*image));
        maps.loaded_textures[c] = index;
        record(index);
        break;
      }
    }
  }
}

// ---- The material pass ------------------------------------------------------

void convert_fbx_materials(const FbxScene& scene, std::vector<IrMaterial>& materials, FbxWorkingMaps& maps) {
  for (std::size_t m = 0; m < scene.materials.size(); ++m) {
    const FbxMaterial& material = scene.materials[m];
    // Recorded before the append at the end of the loop body, which runs once for each material,
    // so the index matches even when the list was not empty at the start.
    maps.material_indices[m] = materials.size();

    auto resolved = [&](FbxMapKind kind) -> std::optional<std::uint64_t> {
      const FbxMaterialMap& map = material.map(kind);
      if (!map.is_usable()) return std::nullopt;
      if (auto it = maps.resolved_textures.find(*map.texture); it != maps.resolved_textures.end()) return it->second;
      return std::nullopt;
    };
    auto as_color = [](const FbxMaterialMap& map) {
      return mathlib::Vec4{static_cast<float>(map.value_vec3[0]), static_cast<float>(map.value_vec3[1]),
                           static_cast<float>(map.value_vec3[2]), 1.0f};
    };

    const FbxMaterialMap& pbr = material.map(FbxMapKind::PbrBaseColor);
    const FbxMaterialMap& diffuse = material.map(FbxMapKind::FbxDiffuseColor);
    const auto pbr_texture = resolved(FbxMapKind::PbrBaseColor);
    const auto fbx_texture = resolved(FbxMapKind::FbxDiffuseColor);

    IrMaterial out;
    const char* source = "DefaultWhite";
    // A loaded PBR texture wins, then a PBR colour without a usable texture, then the classic
    // diffuse map. A PBR map whose image failed to load therefore yields to a diffuse colour, and
    // its own colour is used only when there is no diffuse texture or value.
    if (pbr_texture) {
      source = "Pbr";
      out.base_color_texture = pbr_texture;
      out.base_color = as_color(pbr);
    } else if (pbr.has_value && !pbr.is_usable()) {
      source = "Pbr";
      out.base_color = as_color(pbr);
    } else if (fbx_texture || diffuse.has_value) {
      source = "Fbx";
      out.base_color_texture = fbx_texture;
      out.base_color = as_color(diffuse);
    } else if (pbr.has_value) {
      source = "Pbr";
      out.base_color = as_color(pbr);
    } else {
      out.base_color = {1, 1, 1, 1};
    }
    out.roughness_texture = resolved(FbxMapKind::PbrRoughness);
    out.metalness_texture = resolved(FbxMapKind::PbrMetalness);
    out.normal_texture = resolved(FbxMapKind::PbrNormalMap);
    // The classic normal map and then the bump map step in when the better one is absent or its
    // image did not load.
    if (!out.normal_texture) out.normal_texture = resolved(FbxMapKind::FbxNormalMap);
    if (!out.normal_texture) out.normal_texture = resolved(FbxMapKind::FbxBump);
    out.occlusion_texture = resolved(FbxMapKind::PbrAmbientOcclusion);
    // The fallbacks for NaN are fully rough and not metallic; a roughness of 1.7 is clamped to 1.
    out.roughness = unit_factor(material.map(FbxMapKind::PbrRoughness).value_real, 1.0f);
    out.metalness = unit_factor(material.map(FbxMapKind::PbrMetalness).value_real, 0.0f);

    auto opt = [](const std::optional<std::uint64_t>& v) {
      return v ? "Some(" + std::to_string(*v) + ")" : std::string("None");
    };
    fbx_log("Material '" + material_name(material) + "' resolved textures: albedo=" + opt(out.base_color_texture) +
            " roughness=" + opt(out.roughness_texture) + " metalness=" + opt(out.metalness_texture) +
            " normal=" + opt(out.normal_texture) + " occlusion=" + opt(out.occlusion_texture) +
            " (albedo_source=" + source + ")");
    materials.push_back(out);
  }
}

}  // namespace duviraza::scene::fbx
