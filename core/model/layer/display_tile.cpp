#include "core/model/layer/display_tile.hpp"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace core::model::layer {

namespace {

Color sample_slot(const DisplayTileJob& job, const std::optional<std::size_t>& slot, float u, float v,
                  std::int32_t x, std::int32_t y) {
  if (!slot) return {};
  return CanvasLayer::sample_uv(*job.view, *slot, u, v, x, y);
}

}  // namespace

void compose_display_tile_rows(const DisplayTileJob& job, std::int32_t row_begin, std::int32_t row_end) {
  if (!job.view || job.tile_width <= 0 || job.display_size.x <= 0 || job.display_size.y <= 0) return;
  auto width = static_cast<std::size_t>(job.tile_width);
  // Only rows that both buffers hold.
  std::size_t rows_held = job.color_tile.size() / width;
  bool second = !job.second_tile.empty();
  if (second) rows_held = std::min(rows_held, job.second_tile.size() / width);
  row_begin = std::max(row_begin, 0);
  row_end = static_cast<std::int32_t>(std::min<std::int64_t>(row_end, static_cast<std::int64_t>(rows_held)));
  auto w = static_cast<float>(job.display_size.x);
  auto h = static_cast<float>(job.display_size.y);
  for (std::int32_t r = row_begin; r < row_end; ++r) {
    std::int32_t y = job.origin.y + r;
    float v = (static_cast<float>(y) + 0.5f) / h;
    std::size_t row_start = static_cast<std::size_t>(r) * width;
    for (std::int32_t c = 0; c < job.tile_width; ++c) {
      std::int32_t x = job.origin.x + c;
      float u = (static_cast<float>(x) + 0.5f) / w;
      std::size_t out = row_start + static_cast<std::size_t>(c);
      job.color_tile[out] = pack_color_rgba8(sample_slot(job, job.slots.color, u, v, x, y));
      if (second) {
        std::uint32_t s1 = quantize_unit_byte(sample_slot(job, job.slots.slot1, u, v, x, y).r);
        std::uint32_t s2 = quantize_unit_byte(sample_slot(job, job.slots.slot2, u, v, x, y).r);
        job.second_tile[out] = 0xFFu | s2 << 8 | s1 << 16 | 0xFFu << 24;
      }
    }
  }
}

void run_display_tile_job(const DisplayTileJob& job) {
  if (job.row_end <= job.row_begin) return;
  // Rows are independent and each pixel is a pure function of the stack, so
  // any split of the rows gives the same bytes.
  tbb::parallel_for(tbb::blocked_range<std::int32_t>(job.row_begin, job.row_end, 1),
                    [&job](const tbb::blocked_range<std::int32_t>& rows) {
                      compose_display_tile_rows(job, rows.begin(), rows.end());
                    });
}

}  // namespace core::model::layer
