#include "core/state/editor/export_run.hpp"

#include <array>
#include <new>
#include <vector>

#include "application/export_folder/export_folder.hpp"
#include "core/model/layer/layer_stack.hpp"
#include "core/state/editor/operation.hpp"

namespace core::state::editor {

using core::model::ChannelPolicty;
using core::model::ExportImage;
using core::model::ExportTexture;
using core::model::TextureSet;
using core::model::layer::CanvasLayer;
using core::model::layer::LayerStackEntry;
using core::model::layer::LayerStackView;

namespace {

// The channel slots a policy uses: 1, 3 or 4.
std::size_t used_slots(ChannelPolicty policy) {
  switch (policy) {
    case ChannelPolicty::SingleChannel:
      return 1;
    case ChannelPolicty::RGBChannels:
      return 3;
    case ChannelPolicty::RGBAChannels:
      break;
  }
  return 4;
}

bool reads_float_domain(const core::model::DomainContainer& domains, const ExportTexture& texture) {
  const std::size_t n = used_slots(texture.channel_policy.get());
  for (std::size_t slot = 0; slot < n; ++slot) {
    const auto& channel = texture.channels[slot];
    if (!channel) continue;
    const auto* domain = domains.domain(channel->source_domain);
    if (domain && (domain->format == core::model::CanvasFormat::FloatColor ||
                   domain->format == core::model::CanvasFormat::FloatChannel))
      return true;
  }
  return false;
}

mathlib::UVec2 export_size(const TextureSet& set, const ExportTexture& texture) {
  switch (texture.resolution_policy.get()) {
    case core::model::ResultionPolicy::Override:
      return texture.resolution_override.get();
    case core::model::ResultionPolicy::LargestLayer: {
      // The first of equal layers wins: a later one replaces it only with a
      // strictly larger area.
      mathlib::UVec2 size;
      std::uint64_t area = 0;
      for (const CanvasLayer& layer : set.layers) {
        const auto w = static_cast<std::uint32_t>(std::max(0, layer.resolution.x));
        const auto h = static_cast<std::uint32_t>(std::max(0, layer.resolution.y));
        if (std::uint64_t{w} * h > area) {
          area = std::uint64_t{w} * h;
          size = {w, h};
        }
      }
      if (size.x == 0 && size.y == 0) return set.reference_resolution;
      return size;
    }
    case core::model::ResultionPolicy::TextureSet:
      break;
  }
  return set.reference_resolution;
}

LayerStackView export_view(const TextureSet& set, const ExportTexture& texture) {
  if (texture.layer_policy.get() == core::model::LayerPolicy::AllLayers) return LayerStackView::of_texture_set(set);
  // One layer, without a designated layer: the mask domain reads 0.
  LayerStackView view;
  const std::size_t index = texture.layer_export_index.get();
  if (index < set.layers.size() && set.layers[index].visible)
    view.entries.push_back(LayerStackEntry::of_layer(set.layers[index]));
  return view;
}

bool is_color_domain(const core::model::DomainContainer& domains, const core::model::ExportChannel& channel) {
  const auto* domain = domains.domain(channel.source_domain);
  return domain && (domain->format == core::model::CanvasFormat::ByteColor ||
                    domain->format == core::model::CanvasFormat::FloatColor);
}

// Whether slot `slot` writes colour apart from alpha: it reads the red,
// green or blue of a colour domain, whose composite holds colour multiplied
// by alpha, and is not the alpha slot. PNG, TIFF (whose alpha the writer
// marks unassociated) and JPEG hold colour apart from alpha, and so does an
// OpenEXR file without that domain's alpha beside it; written multiplied,
// every partly transparent texel would read darker than the viewport shows
// it. Only an OpenEXR file whose alpha slot reads the same domain's alpha
// keeps the colour multiplied, as OpenEXR's own convention has it.
bool is_written_apart_from_alpha(const core::model::DomainContainer& domains, const ExportTexture& texture,
                                 std::size_t slot) {
  const auto& channel = texture.channels[slot];
  if (slot == 3 || !channel || channel->source_channel > 2 || !is_color_domain(domains, *channel)) return false;
  if (texture.file_format.get() != duviraza::image::ImageFormat::Exr) return true;
  const auto& alpha = texture.channels[3];
  const bool alpha_beside = texture.channel_policy.get() == ChannelPolicty::RGBAChannels && alpha &&
                            alpha->source_domain == channel->source_domain && alpha->source_channel == 3;
  return !alpha_beside;
}

float component(const mathlib::color::Color& c, std::uint64_t channel) {
  switch (channel) {
    case 0:
      return c.r;
    case 1:
      return c.g;
    case 2:
      return c.b;
    case 3:
      return c.a;
    default:
      return 0.0f;
  }
}

// Fills the job's pixels: image row h - 1 - r holds the texels at v = (r +
// 0.5) / h, so the image's top row is the texture's top. Colour written
// apart from alpha is the composite's divided by its alpha, or as it stands
// where the quotient is not finite (`unpremultiplied_rgb`, the image
// reader's rule): never infinity.
void fill_pixels(ExportImage& job, const core::model::DomainContainer& domains, const LayerStackView& view,
                 const ExportTexture& texture) {
  const std::uint32_t w = job.width;
  const std::uint32_t h = job.height;
  const std::size_t slots = used_slots(texture.channel_policy.get());
  const bool single = texture.channel_policy.get() == ChannelPolicty::SingleChannel;
  if (single && !texture.channels[0]) return;  // every pixel stays (0, 0, 0, 0)
  std::array<bool, 4> apart_from_alpha{};
  for (std::size_t slot = 0; slot < slots; ++slot)
    apart_from_alpha[slot] = is_written_apart_from_alpha(domains, texture, slot);

  std::vector<float> u(w);
  for (std::uint32_t c = 0; c < w; ++c) u[c] = (static_cast<float>(c) + 0.5f) / static_cast<float>(w);
  std::vector<mathlib::color::Color> samples(w);
  for (std::uint32_t r = 0; r < h; ++r) {
    const float v = (static_cast<float>(r) + 0.5f) / static_cast<float>(h);
    mathlib::Vec4* row = job.pixels.data() + std::uint64_t{h - 1 - r} * w;
    for (std::uint32_t c = 0; c < w; ++c) row[c] = {0.0f, 0.0f, 0.0f, single ? 1.0f : (slots == 3 ? 1.0f : 0.0f)};
    for (std::size_t slot = 0; slot < slots; ++slot) {
      const auto& channel = texture.channels[slot];
      if (!channel) continue;
      CanvasLayer::sample_uv_row(view, channel->source_domain, u, v, 0, static_cast<std::int32_t>(r), samples);
      for (std::uint32_t c = 0; c < w; ++c) {
        const float s =
            apart_from_alpha[slot]
                ? samples[c].unpremultiplied_rgb()[static_cast<int>(channel->source_channel)]
                : component(samples[c], channel->source_channel);
        if (single) row[c] = {s, s, s, 1.0f};
        else row[c][static_cast<int>(slot)] = s;
      }
    }
  }
}

// The export's folder, or none after telling the user there is none.
std::optional<filesys::SharedPath> resolve_folder(EditorContext& ctx,
                                                  const std::optional<filesys::SharedPath>& folder) {
  auto resolved = application::export_folder::prepare_export_folder(folder);
  if (!resolved) {
    notify_error(ctx, "notification.export.no_directory");
    return std::nullopt;
  }
  return *resolved;
}

}  // namespace

bool offer_export_files(EditorState& editor, const std::optional<filesys::SharedPath>& chosen,
                        const filesys::SharedPath& folder) {
  if (chosen) return true;
  auto packed = application::export_folder::pack_export_folder(editor.pending_file_share, folder);
  return packed || packed.error().kind == application::export_folder::ExportError::Kind::NoFiles;
}

std::expected<ExportImage, ExportJobError> prepare_export_job(const core::model::Model& model,
                                                              const ExportTexture& texture) {
  if (!texture.active.get() || texture.texture_set >= model.texture_sets.size())
    return std::unexpected(ExportJobError::NotExported);
  const TextureSet& set = model.texture_sets[texture.texture_set];
  const mathlib::UVec2 size = export_size(set, texture);
  if (std::uint64_t{size.x} * size.y > kMaxExportPixels) return std::unexpected(ExportJobError::TooLarge);

  ExportImage job;
  job.name = texture.name_format.str();
  job.width = size.x;
  job.height = size.y;
  job.high_precision = reads_float_domain(model.domains, texture);
  job.format = texture.file_format.get();
  try {
    job.pixels.assign(std::uint64_t{size.x} * size.y, mathlib::Vec4{});
    fill_pixels(job, model.domains, export_view(set, texture), texture);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ExportJobError::TooLarge);
  }
  return job;
}

void export_one_texture(EditorContext& ctx, Index export_texture, const std::optional<filesys::SharedPath>& folder) {
  const auto& textures = ctx.model.export_profile.textures;
  if (export_texture >= textures.size()) return;
  const auto target = resolve_folder(ctx, folder);
  if (!target) return;
  auto job = prepare_export_job(ctx.model, textures[export_texture]);
  if (!job) return notify_error(ctx, "notification.export.failed");
  if (!core::model::export_images_to_directory(std::span<const ExportImage>(&*job, 1), *target) ||
      !offer_export_files(ctx.editor, folder, *target))
    return notify_error(ctx, "notification.export.failed");
  notify(ctx, "notification.export.exported");
}

void export_all_textures(EditorContext& ctx, const std::optional<filesys::SharedPath>& folder) {
  const auto& textures = ctx.model.export_profile.textures;
  if (textures.empty()) return;
  const auto target = resolve_folder(ctx, folder);
  if (!target) return;
  // Every job is made before the first file is written.
  std::vector<ExportImage> jobs;
  for (const auto& texture : textures) {
    auto job = prepare_export_job(ctx.model, texture);
    if (job) jobs.push_back(std::move(*job));
    else if (job.error() == ExportJobError::TooLarge) return notify_error(ctx, "notification.export.failed_multiple");
  }
  if (!core::model::export_images_to_directory(jobs, *target) || !offer_export_files(ctx.editor, folder, *target))
    return notify_error(ctx, "notification.export.failed_multiple");
  notify(ctx, "notification.export.exported_multiple", {{"count", std::to_string(jobs.size())}});
}

}  // namespace core::state::editor
