#include "core/model/layer/display_tile.hpp"

#include <algorithm>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace core::model::layer {

namespace {

// The fewest rows a piece of a tile job takes (a 128-row tile still makes
// 16 pieces for the pool).
constexpr std::int32_t kRowsPerPiece = 8;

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
  if (row_end <= row_begin) return;
  auto w = static_cast<float>(job.display_size.x);
  auto h = static_cast<float>(job.display_size.y);
  std::vector<float> u(width);
  for (std::size_t c = 0; c < width; ++c) u[c] = (static_cast<float>(job.origin.x + static_cast<std::int32_t>(c)) + 0.5f) / w;
  // One sampler for all the rows: the texel columns are the same in each.
  StackRowSampler sampler(*job.view, u, job.origin.x);
  std::vector<Color> slot1(second ? width : 0), slot2(second ? width : 0);
  // An empty slot samples as transparent black.
  auto sample_slot_row = [&](const std::optional<std::size_t>& slot, float v, std::int32_t y, std::span<Color> out) {
    if (slot)
      sampler.sample_row(*slot, v, y, out);
    else
      std::fill(out.begin(), out.end(), Color{});
  };
  for (std::int32_t r = row_begin; r < row_end; ++r) {
    std::int32_t y = job.origin.y + r;
    float v = (static_cast<float>(y) + 0.5f) / h;
    std::size_t row_start = static_cast<std::size_t>(r) * width;
    std::span<std::uint32_t> color_row = job.color_tile.subspan(row_start, width);
    if (job.slots.color)
      sampler.sample_row_packed(*job.slots.color, v, y, color_row);
    else
      std::fill(color_row.begin(), color_row.end(), pack_color_rgba8(Color{}));
    if (!second) continue;
    sample_slot_row(job.slots.slot1, v, y, slot1);
    sample_slot_row(job.slots.slot2, v, y, slot2);
    for (std::size_t c = 0; c < width; ++c) {
      std::uint32_t s1 = quantize_unit_byte(slot1[c].r);
      std::uint32_t s2 = quantize_unit_byte(slot2[c].r);
      job.second_tile[row_start + c] = 0xFFu | s2 << 8 | s1 << 16 | 0xFFu << 24;
    }
  }
}

void run_display_tile_job(const DisplayTileJob& job) {
  if (job.row_end <= job.row_begin) return;
  // Rows are independent and each pixel is a pure function of the stack, so
  // any split of the rows gives the same bytes. Pieces of a few rows share
  // the work of finding the texel columns.
  tbb::parallel_for(tbb::blocked_range<std::int32_t>(job.row_begin, job.row_end, kRowsPerPiece),
                    [&job](const tbb::blocked_range<std::int32_t>& rows) {
                      compose_display_tile_rows(job, rows.begin(), rows.end());
                    });
}

}  // namespace core::model::layer
