// libFuzzer entry for the whole document load: the hostile bytes are loaded
// as they are (compressed or plain, as their first bytes say) and once more
// as the content of a Zstandard frame. Whatever loads must hold only what
// can be used without reading out of range (mesh indices, triangle states,
// normal map and reference pixels, canvas pages) and only sound canvas
// samples (finite, colour alpha within [0, 1]), and must save and load
// back to the same bytes. Any crash, hang, sanitizer report or broken
// invariant is a finding.

#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/model/document/tests/sound_samples.hpp"
#include "core/model/document/tests/written_document.hpp"
#include "core/model/surface/mesh_check.hpp"
#include "core/state/document/document_file.hpp"

namespace {

using core::model::Model;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_usable(const Model& model) {
  for (const auto& surface : model.surfaces.surfaces) {
    check(core::model::surface::check_mesh_indices(surface.source_mesh).has_value());
    check(core::model::surface::check_triangle_states(surface).has_value());
    if (surface.normal_map) {
      const auto& map = *surface.normal_map;
      check(map.pixels.size() == std::uint64_t{map.resolution.x} * map.resolution.y * 3);
    }
  }
  for (const auto& image : model.references.images)
    check(image.pixels.size() == std::uint64_t{image.resolution.x} * image.resolution.y);
  for (const auto& set : model.texture_sets)
    for (const auto& layer : set.layers)
      for (const auto& storage : layer.domain_storages) {
        const auto* canvas = storage.canvas();
        if (!canvas) continue;
        std::uint64_t bytes = 0;
        for (std::size_t p = 0; p < canvas->page_count(); ++p) bytes += canvas->page_bytes(p).size();
        check(bytes == canvas->pixel_count() * core::model::layer::bytes_per_pixel(canvas->kind()));
      }
  // Every sample finite, every colour alpha within [0, 1].
  check(document_test::has_sound_samples(model));
}

// What a model is saved as; "transparent" is not stored.
std::vector<std::uint8_t> saved(Model model) {
  for (auto& set : model.texture_sets) set.transparent = false;
  auto bytes = document_test::written_document(model);
  check(bytes.has_value());
  return std::move(*bytes);
}

void load(std::span<const std::uint8_t> bytes) {
  auto loaded = core::state::document::read_document_from(bytes);
  if (!loaded) return;
  check_usable(*loaded);
  const auto first = saved(std::move(*loaded));
  auto again = core::state::document::read_document_from(std::span<const std::uint8_t>(first));
  check(again.has_value());
  check(saved(std::move(*again)) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  load(bytes);
  std::vector<std::uint8_t> frame(ZSTD_compressBound(size));
  const std::size_t n = ZSTD_compress(frame.data(), frame.size(), data, size, 1);
  if (!ZSTD_isError(n)) load(std::span<const std::uint8_t>(frame.data(), n));
  return 0;
}
