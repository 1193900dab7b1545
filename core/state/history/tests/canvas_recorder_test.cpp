#include "core/state/history/canvas_recorder.hpp"

#include <gtest/gtest.h>
#include <lz4.h>
#include <tbb/task_arena.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>

#include "core/model/document/tests/reader_test_support.hpp"
#include "core/state/history/history.hpp"
#include "core/state/history/lz4_block.hpp"
#include "core/state/history/tile_writes.hpp"
#include "history_test_support.hpp"

namespace history_test {
namespace {

using core::model::Model;
using core::model::layer::Canvas;
using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::model::layer::DomainStorage;
using core::model::layer::PixelKind;
using reader_test::Bytes;
using reader_test::hex;
using reader_test::to_hex;

// A model with one texture set whose layer 0 has one canvas per pixel kind
// (domain i of kind i), `width` x `height`, every pixel different.
Model model_with_canvases(std::int32_t width, std::int32_t height) {
  Model model;
  model.texture_sets.push_back(texture_set("T", {"L"}));
  auto& layer = model.texture_sets[0].layers[0];
  layer.resolution = {width, height};
  for (int k = 0; k < 4; ++k) {
    auto canvas = Canvas::create(static_cast<PixelKind>(k), width, height).value();
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x)
        canvas.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y),
                         Color{static_cast<float>(x % 251) / 255.0f, static_cast<float>(y % 253) / 255.0f,
                               static_cast<float>((x + y) % 7) / 7.0f, 1.0f});
    layer.domain_storages.push_back(DomainStorage::canvas(std::move(canvas)));
  }
  return model;
}

CanvasStorage& canvas_of(Model& model, std::size_t domain) {
  return *model.texture_sets[0].layers[0].domain_storages[domain].canvas();
}

// The content of a tile file, decompressed straight with the LZ4 library.
Bytes raw_content(const fs::path& file) {
  const Bytes framed = read_file(file);
  EXPECT_GE(framed.size(), 4u);
  const std::uint32_t n = framed[0] | framed[1] << 8 | framed[2] << 16 | static_cast<std::uint32_t>(framed[3]) << 24;
  Bytes out(n);
  const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(framed.data() + 4), reinterpret_cast<char*>(out.data()),
                                      static_cast<int>(framed.size() - 4), static_cast<int>(n));
  EXPECT_EQ(got, static_cast<int>(n));
  return out;
}

TEST(CanvasTile, Geometry) {
  struct Case {
    std::int32_t w, h, t;
    std::uint64_t tile;
    std::optional<TileRect> rect;
  } cases[] = {
      {300, 200, 256, 0, TileRect{0, 0, 256, 200}},  {300, 200, 256, 1, TileRect{256, 0, 44, 200}},
      {300, 200, 256, 2, std::nullopt},              {256, 256, 256, 0, TileRect{0, 0, 256, 256}},
      {256, 256, 256, 1, std::nullopt},              {600, 300, 256, 2, TileRect{512, 0, 88, 256}},
      {600, 300, 256, 5, TileRect{512, 256, 88, 44}}, {600, 300, 0, 0, std::nullopt},
      {0, 300, 256, 0, std::nullopt},                {600, -1, 256, 0, std::nullopt},
      {600, 300, 256, ~std::uint64_t{0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tile_rect(c.w, c.h, c.t, c.tile), c.rect) << c.w << "x" << c.h << " tile " << c.tile;
}

// The content of a tile file holding `pixels` as its one page, as the
// recorder writes it: the header, then the pixels.
Bytes tile_content(const TileKey& key, std::int32_t tile_size, PixelKind kind, std::uint64_t width,
                   std::uint64_t height, const Bytes& pixels) {
  return reader_test::concat({encode_tile_header(key, tile_size, kind, width, height, pixels.size()), pixels});
}

TEST(CanvasTile, HeaderBytes) {
  EXPECT_EQ(to_hex(encode_tile_header({0, 1, 0, 5}, 256, PixelKind::R8, 1, 2, 2)), "00 01 00 80 04 05 01 02 01 02 01 02");
  EXPECT_EQ(to_hex(encode_tile_header({300, 0, 3, 0}, -1, PixelKind::R32F, 0, 128, 0)),
            "ac 02 00 03 01 00 01 03 00 80 01 01 00");
}

// Tile content, written and hostile: what decodes gives its key, size and
// pixels; pixels in one page are left where they lie in the content, pixels
// in several are joined into one list kept from record to record.
TEST(CanvasTile, ContentDecodesInPlaceOrJoined) {
  const Bytes large_pixels(30 * 20 * 4, 0x5a);
  Bytes large = tile_content({1, 2, 3, 4}, 256, PixelKind::Rgba8, 30, 20, large_pixels);
  struct Case {
    const char* name;
    Bytes content;
    std::optional<TileDecodeError> error;
    std::optional<Bytes> pixels;  // none: a record without pixels
  } cases[] = {
      {"one page of 30 x 20 Rgba8", large, std::nullopt, large_pixels},
      {"no pixels", hex("00 01 00 80 04 05 00"), std::nullopt, std::nullopt},
      {"one R8 pixel in two pages", hex("00 00 00 80 04 00 01 02 01 01 02 00 01 07"), std::nullopt, hex("07")},
      {"three pages of one R8 pixel each", hex("00 00 00 80 04 00 01 02 01 03 03 01 07 01 08 01 09"), std::nullopt,
       hex("07 08 09")},
      {"one page of 30 x 20 Rgba8 after joined pages", large, std::nullopt, large_pixels},
      {"ten-byte varint ending in 1", hex("ff ff ff ff ff ff ff ff ff 01 00 00 80 04 05 00"), std::nullopt,
       std::nullopt},
      {"empty", {}, TileDecodeError::UnexpectedEnd, std::nullopt},
      {"cut before the pixel flag", hex("00 01 00 80 04 05"), TileDecodeError::UnexpectedEnd, std::nullopt},
      {"pixel flag 2", hex("00 01 00 80 04 05 02"), TileDecodeError::BadPixels, std::nullopt},
      {"pixel kind 4", hex("00 01 00 80 04 05 01 04 01 01 01 01 00"), TileDecodeError::BadPixels, std::nullopt},
      {"ten-byte varint ending in 2", hex("ff ff ff ff ff ff ff ff ff 02"), TileDecodeError::BadVarint, std::nullopt},
      {"tile size of six bytes", hex("00 00 00 80 80 80 80 80 01"), TileDecodeError::BadVarint, std::nullopt},
      {"tile size fifth byte 16", hex("00 00 00 80 80 80 80 10"), TileDecodeError::BadVarint, std::nullopt},
      {"page longer than the bytes", hex("00 00 00 80 04 00 01 00 01 01 01 05 01"), TileDecodeError::UnexpectedEnd,
       std::nullopt},
      {"second page past the end", hex("00 00 00 80 04 00 01 02 01 01 02 01 07 05 01"), TileDecodeError::UnexpectedEnd,
       std::nullopt},
      {"page of half an Rgba8 pixel", hex("00 00 00 80 04 00 01 00 01 01 01 02 01 02"), TileDecodeError::BadPixels,
       std::nullopt},
      {"second page of a quarter Rgba8 pixel", hex("00 00 00 80 04 00 01 00 01 01 02 04 01 02 03 04 01 05"),
       TileDecodeError::BadPixels, std::nullopt},
      {"pages short of width x height", hex("00 00 00 80 04 00 01 02 02 01 01 01 07"), TileDecodeError::BadPixels,
       std::nullopt},
      {"a page, then an empty page, short of width x height", hex("00 00 00 80 04 00 01 02 02 01 02 01 07 00"),
       TileDecodeError::BadPixels, std::nullopt},
      {"a billion pages announced", hex("00 00 00 80 04 00 01 02 01 01 80 94 eb dc 03 01 07"),
       TileDecodeError::UnexpectedEnd, std::nullopt},
      {"width x height overflowing", hex("00 00 00 80 04 00 01 02 ff ff ff ff ff ff ff ff ff 01 02 00"),
       TileDecodeError::BadPixels, std::nullopt},
  };
  Bytes joined(3, 0xee);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decode_tile_view(c.content, joined);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(r);
    ASSERT_EQ(r->pixels.has_value(), c.pixels.has_value());
    if (!c.pixels) continue;
    EXPECT_EQ(Bytes(r->pixels->bytes.begin(), r->pixels->bytes.end()), *c.pixels);
    EXPECT_EQ(r->pixels->width * r->pixels->height * core::model::layer::bytes_per_pixel(r->pixels->kind),
              c.pixels->size());
    // Either the content's own last bytes or the joined list.
    const bool in_content = r->pixels->bytes.data() == c.content.data() + (c.content.size() - c.pixels->size());
    EXPECT_NE(in_content, r->pixels->bytes.data() == joined.data());
  }

  const auto written = decode_tile_view(large, joined);
  ASSERT_TRUE(written && written->pixels);
  EXPECT_EQ(written->pixels->bytes.data(), large.data() + (large.size() - large_pixels.size())) << "one page is not copied";
  const auto three = decode_tile_view(cases[3].content, joined);
  ASSERT_TRUE(three && three->pixels);
  EXPECT_EQ(three->pixels->bytes.data(), joined.data()) << "several pages are joined";
  EXPECT_EQ(written->key, (TileKey{1, 2, 3, 4}));
  EXPECT_EQ(written->tile_size, 256);
  EXPECT_EQ(written->pixels->kind, PixelKind::Rgba8);
  EXPECT_EQ(written->pixels->width, 30u);
  EXPECT_EQ(written->pixels->height, 20u);
  const auto bare = decode_tile_view(cases[1].content, joined);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->key, (TileKey{0, 1, 0, 5}));
  EXPECT_EQ(bare->tile_size, 256);
}

class CanvasRecorderTest : public HistoryFolders {};

// Writes a tile file "name" holding `content` into `folder`.
void put_tile(const fs::path& folder, const std::string& name, const Bytes& content) {
  write_file(folder / name, compress_with_length(content));
}

// The pixels of `rect` of `canvas`, row by row.
Bytes rect_bytes(const CanvasStorage& canvas, const TileRect& rect) {
  const std::size_t size = core::model::layer::bytes_per_pixel(canvas.kind());
  const auto page = canvas.page_bytes(0);
  Bytes out;
  for (std::int32_t r = 0; r < rect.height; ++r) {
    const std::size_t at =
        (static_cast<std::size_t>(rect.y0 + r) * canvas.width() + static_cast<std::size_t>(rect.x0)) * size;
    const auto* row = reinterpret_cast<const std::uint8_t*>(page.data()) + at;
    out.insert(out.end(), row, row + static_cast<std::size_t>(rect.width) * size);
  }
  return out;
}

// A tile file as the recorder has always written it: the tile record of
// `canvas`'s tile `tile` (the layer as large as the canvas) behind its
// length, compressed by `LZ4_compress_default`.
Bytes tile_file_bytes(const TileKey& key, const CanvasStorage& canvas, std::int32_t tile_size = kTileSize) {
  const auto rect = tile_rect(static_cast<std::int32_t>(canvas.width()), static_cast<std::int32_t>(canvas.height()),
                              tile_size, key.tile)
                        .value();
  const Bytes content = tile_content(key, tile_size, canvas.kind(), static_cast<std::uint64_t>(rect.width),
                                            static_cast<std::uint64_t>(rect.height), rect_bytes(canvas, rect));
  Bytes framed(4 + static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(content.size()))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(content.data()),
                                     reinterpret_cast<char*>(framed.data() + 4), static_cast<int>(content.size()),
                                     static_cast<int>(framed.size() - 4));
  framed.resize(4 + static_cast<std::size_t>(n));
  for (int i = 0; i < 4; ++i)
    framed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(content.size() >> (8 * i));
  return framed;
}

// Every tile of every kind, inner and edge tiles, large after small and
// small after large: each file holds the bytes it always held.
TEST_F(CanvasRecorderTest, TileFilesKeepTheirBytesForEveryKindAndSize) {
  Model model = model_with_canvases(600, 300);
  CanvasRecorder recorder(HistoryEntry::make("x"));
  std::vector<TileKey> order;
  for (std::uint64_t tile : {5u, 0u, 2u, 3u, 1u, 4u})  // corner, inner, right edge, bottom row, ...
    for (std::uint64_t domain : {1u, 2u, 0u, 3u}) order.push_back({0, 0, domain, tile});
  for (const TileKey& key : order)
    ASSERT_EQ(recorder.record_tile(0, 0, key.domain, 600, 300, canvas_of(model, key.domain), key.tile), true);
  const fs::path folder = folder_of(recorder);
  for (std::size_t n = 0; n < order.size(); ++n)
    EXPECT_EQ(read_file(folder / std::to_string(n)), tile_file_bytes(order[n], canvas_of(model, order[n].domain)))
        << "file " << n << ": domain " << order[n].domain << ", tile " << order[n].tile;
}

// Paints a mark on every pixel of the canvases of `domains` that differs
// from what `model_with_canvases` gave it.
void paint_over(Model& model, float value, std::initializer_list<std::size_t> domains = {0, 1, 2, 3}) {
  for (std::size_t d : domains) {
    auto& canvas = canvas_of(model, d);
    for (std::uint64_t y = 0; y < canvas.height(); ++y)
      for (std::uint64_t x = 0; x < canvas.width(); ++x)
        canvas.set_pixel(x, y, Color{value, static_cast<float>(x % 3) / 3.0f, value, 0.5f});
  }
}

// A restore over many rounds of tiles, on job pools of several sizes: the
// canvases come back byte for byte, and the inverse's files are those that
// recording each painted tile, in the step's order, always gave.
TEST_F(CanvasRecorderTest, RestoreGivesTheSameCanvasesAndInverseFilesOnAnyPool) {
  Model original = model_with_canvases(600, 300);
  CanvasRecorder step(HistoryEntry::make("x"));
  std::vector<TileKey> order;
  for (std::uint64_t domain : {1u, 0u, 3u, 2u})
    for (std::uint64_t tile : {0u, 3u, 5u, 1u, 2u, 4u}) {
      order.push_back({0, 0, domain, tile});
      ASSERT_TRUE(step.record_tile(0, 0, domain, 600, 300, canvas_of(original, domain), tile));
    }
  Model painted = original;
  paint_over(painted, 0.75f);
  for (int threads : {1, 3, 8}) {
    Model model = painted;
    CanvasRecorder inverse(HistoryEntry::make("y"));
    const auto report =
        tbb::task_arena(threads).execute([&] { return restore_tiles(folder_of(step), model, inverse); });
    EXPECT_EQ(report.restored, order.size()) << threads << " threads";
    EXPECT_EQ(report.skipped, 0u);
    EXPECT_EQ(model, original) << threads << " threads";
    ASSERT_EQ(inverse.recorded_tiles(), order.size());
    for (std::size_t n = 0; n < order.size(); ++n)
      EXPECT_EQ(read_file(folder_of(inverse) / std::to_string(n)),
                tile_file_bytes(order[n], canvas_of(painted, order[n].domain)))
          << threads << " threads, file " << n;
  }
}

// Hand-made tile files that share pixels go in file order: the same tile
// twice (the second's pixels stay, the inverse saves it once), and a tile of
// another size written back inside a tile that a later file's inverse then
// saves with those pixels in it.
TEST_F(CanvasRecorderTest, OverlappingTileFilesRestoreInFileOrder) {
  Model original = model_with_canvases(600, 300);
  auto r8_tile = [](std::uint64_t tile, std::int32_t tile_size, std::uint8_t value, std::uint64_t w, std::uint64_t h) {
    return tile_content({0, 0, 2, tile}, tile_size, PixelKind::R8, w, h, Bytes(w * h, value));
  };
  CanvasRecorder step(HistoryEntry::make("x"));
  const fs::path folder = snapshot_folder(*step.entry()).value();
  put_tile(folder, "0", r8_tile(0, 256, 10, 256, 256));
  put_tile(folder, "1", r8_tile(0, 256, 20, 256, 256));  // tile 0 again
  put_tile(folder, "2", r8_tile(2, 128, 30, 128, 128));  // 128-pixel tile 2: (256, 0) to (384, 128)
  put_tile(folder, "3", r8_tile(1, 256, 40, 256, 256));  // tile 1, over it

  // Tile 1 as the inverse must save it: the original with file 2's pixels.
  Model between = original;
  for (std::uint64_t y = 0; y < 128; ++y)
    for (std::uint64_t x = 256; x < 384; ++x) canvas_of(between, 2).set_pixel(x, y, Color{30 / 255.0f, 0, 0, 1});
  Model expected = original;
  for (std::uint64_t y = 0; y < 256; ++y)
    for (std::uint64_t x = 0; x < 512; ++x)
      canvas_of(expected, 2).set_pixel(x, y, Color{(x < 256 ? 20 : 40) / 255.0f, 0, 0, 1});

  for (int threads : {1, 8}) {
    Model model = original;
    CanvasRecorder inverse(HistoryEntry::make("y"));
    const auto report = tbb::task_arena(threads).execute([&] { return restore_tiles(folder, model, inverse); });
    EXPECT_EQ(report.restored, 4u) << threads << " threads";
    EXPECT_EQ(model, expected) << threads << " threads";
    ASSERT_EQ(inverse.recorded_tiles(), 3u) << threads << " threads";
    const fs::path saved = folder_of(inverse);
    EXPECT_EQ(read_file(saved / "0"), tile_file_bytes({0, 0, 2, 0}, canvas_of(original, 2))) << threads;
    EXPECT_EQ(read_file(saved / "1"), tile_file_bytes({0, 0, 2, 2}, canvas_of(original, 2))) << threads;
    EXPECT_EQ(read_file(saved / "2"), tile_file_bytes({0, 0, 2, 1}, canvas_of(between, 2))) << threads;
  }
}

// An inverse file that cannot be put in place costs that tile only, and the
// numbers stay contiguous, as when each tile is saved in turn: here the name
// "1" is taken by a folder, so every tile after the first fails there.
TEST_F(CanvasRecorderTest, InverseWriteFailuresKeepTheNumbersOfOneSaveAfterAnother) {
  Model original = model_with_canvases(600, 300);
  CanvasRecorder step(HistoryEntry::make("x"));
  for (std::uint64_t tile = 0; tile < 6; ++tile)
    ASSERT_TRUE(step.record_tile(0, 0, 0, 600, 300, canvas_of(original, 0), tile));
  Model painted = original;
  paint_over(painted, 0.25f, {0});
  for (int threads : {1, 8}) {
    Model model = painted;
    CanvasRecorder inverse(HistoryEntry::make("y"));
    const fs::path saved = snapshot_folder(*inverse.entry()).value();
    fs::create_directory(saved / "1");
    const auto report =
        tbb::task_arena(threads).execute([&] { return restore_tiles(folder_of(step), model, inverse); });
    EXPECT_EQ(report.restored, 6u) << threads << " threads";
    EXPECT_EQ(model, original) << threads << " threads";
    EXPECT_EQ(inverse.recorded_tiles(), 1u) << threads << " threads";
    EXPECT_EQ(read_file(saved / "0"), tile_file_bytes({0, 0, 0, 0}, canvas_of(painted, 0))) << threads;
    EXPECT_TRUE(fs::is_directory(saved / "1"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(saved)) ++entries;
    EXPECT_EQ(entries, 2u) << threads << " threads: no file beyond \"0\" and the folder \"1\"";
  }
}

TEST_F(CanvasRecorderTest, RecordsEachTileOnceIntoNumberedFiles) {
  Model model = model_with_canvases(300, 200);
  CanvasRecorder recorder(HistoryEntry::make("history.tool.gradient"));
  EXPECT_EQ(recorder.record_tile(0, 0, 2, 300, 200, canvas_of(model, 2), 1), true);
  EXPECT_EQ(recorder.record_tile(0, 0, 2, 300, 200, canvas_of(model, 2), 1), false) << "saved before";
  EXPECT_EQ(recorder.record_tile(0, 0, 1, 300, 200, canvas_of(model, 1), 0), true);
  auto outside = recorder.record_tile(0, 0, 1, 300, 200, canvas_of(model, 1), 2);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), FileError::Kind::FileCorrupted);
  auto bigger_than_canvas = recorder.record_tile(0, 0, 0, 600, 200, canvas_of(model, 0), 2);
  ASSERT_FALSE(bigger_than_canvas) << "a layer size beyond the canvas never reads past its pixels";
  EXPECT_EQ(bigger_than_canvas.error(), FileError::Kind::FileCorrupted);
  EXPECT_EQ(recorder.recorded_tiles(), 2u);

  const fs::path folder = folder_of(recorder);
  // "0": the R8 canvas's tile 1, 44 x 200 pixels in one page of 44 x 200 bytes.
  const Bytes r8 = raw_content(folder / "0");
  EXPECT_EQ(to_hex(Bytes(r8.begin(), r8.begin() + 14)), "00 00 02 80 04 01 01 02 2c c8 01 01 e0 44");
  ASSERT_EQ(r8.size(), 14u + 44 * 200);
  for (std::uint64_t y = 0; y < 200; y += 37)
    for (std::uint64_t x = 0; x < 44; x += 5)
      EXPECT_EQ(r8[14 + y * 44 + x], static_cast<std::uint8_t>((256 + x) % 251)) << x << "," << y;
  // "1": the Rgba32F canvas's tile 0, one page of 16 x 256 x 200 bytes.
  const Bytes f = raw_content(folder / "1");
  EXPECT_EQ(to_hex(Bytes(f.begin(), f.begin() + 16)), "00 00 01 80 04 00 01 01 80 02 c8 01 01 80 80 32");
  EXPECT_EQ(f.size(), 16u + 16 * 256 * 200);
  EXPECT_FALSE(fs::exists(folder / "2"));
}

TEST_F(CanvasRecorderTest, FailedWriteKeepsTheNumbersContiguous) {
  Model model = model_with_canvases(300, 200);
  CanvasRecorder recorder(HistoryEntry::make("x"));
  const fs::path folder = snapshot_folder(*recorder.entry()).value();
  fs::create_directory(folder / "0");  // the file "0" cannot be put in place
  auto failed = recorder.record_tile(0, 0, 0, 300, 200, canvas_of(model, 0), 0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), FileError::Kind::FileWriteFailed);
  EXPECT_EQ(recorder.recorded_tiles(), 0u);
  fs::remove(folder / "0");
  EXPECT_EQ(recorder.record_tile(0, 0, 0, 300, 200, canvas_of(model, 0), 1), true);
  EXPECT_EQ(recorder.record_tile(0, 0, 0, 300, 200, canvas_of(model, 0), 0), true) << "tried again";
  EXPECT_TRUE(fs::is_regular_file(folder / "0"));
  EXPECT_TRUE(fs::is_regular_file(folder / "1"));
}

// Paints every tile of every canvas, as a stroke over the whole layer would.
void paint_all(Model& model, CanvasRecorder& recorder, float value) {
  auto& layer = model.texture_sets[0].layers[0];
  for (std::uint64_t d = 0; d < 4; ++d) {
    auto& canvas = canvas_of(model, d);
    for (std::uint64_t t = 0; t < 4; ++t)
      ASSERT_TRUE(recorder.record_tile(0, 0, d, layer.resolution.x, layer.resolution.y, canvas, t));
    for (std::uint64_t y = 0; y < canvas.height(); y += 3)
      for (std::uint64_t x = 0; x < canvas.width(); x += 2) canvas.set_pixel(x, y, Color{value, -0.5f, 2.0f, value});
  }
}

TEST_F(CanvasRecorderTest, UndoAndRedoGiveBackEveryPixelOfEveryKind) {
  Model model = model_with_canvases(300, 260);
  const Model before = model;
  HistoryTarget target{model};
  History history;
  auto stroke = std::make_unique<CanvasRecorder>(HistoryEntry::make("history.tool.brush"));
  paint_all(model, *stroke, 0.3f);
  const Model painted = model;
  ASSERT_NE(painted, before);
  history.push(std::move(stroke));

  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model, before);
  ASSERT_TRUE(history.redo(1, target));
  EXPECT_EQ(model, painted);
  ASSERT_TRUE(history.undo(1, target));
  EXPECT_EQ(model, before);
}

TEST_F(CanvasRecorderTest, RestoreSkipsWhatItCannotUseAndRestoresTheRest) {
  Model model = model_with_canvases(600, 300);
  CanvasRecorder step(HistoryEntry::make("x"));
  const fs::path folder = snapshot_folder(*step.entry()).value();
  auto r8_tile = [](std::uint64_t tile, std::uint8_t value, std::uint64_t w, std::uint64_t h) {
    return tile_content({0, 0, 2, tile}, 256, PixelKind::R8, w, h, Bytes(w * h, value));
  };
  put_tile(folder, "0", r8_tile(0, 10, 256, 256));
  put_tile(folder, "1", r8_tile(1, 11, 256, 256));
  put_tile(folder, "3", r8_tile(2, 13, 88, 256));  // after a gap
  write_file(folder / "4", hex("05 00 00"));         // fewer than 4 bytes
  put_tile(folder, "5", hex("00 00 02 80 04 03 01 02"));  // cut content
  put_tile(folder, "6", tile_content({7, 0, 2, 3}, 256, PixelKind::R8, 1, 1, hex("01")));  // no texture set 7
  put_tile(folder, "7", tile_content({0, 0, 9, 3}, 256, PixelKind::R8, 1, 1, hex("01")));  // no domain 9
  put_tile(folder, "8", r8_tile(5, 15, 20, 10));  // smaller than its 88 x 44 rectangle: clipped
  write_file(folder / "9", hex("ff ff ff ff 00"));  // 4 GiB announced
  write_file(folder / "notes", hex("00"));
  CanvasRecorder inverse(HistoryEntry::make("x"));
  const auto report = restore_tiles(folder, model, inverse);
  EXPECT_EQ(report.restored, 4u);
  EXPECT_EQ(report.skipped, 6u);

  const auto& r8 = canvas_of(model, 2);
  EXPECT_EQ(r8.get_pixel(0, 0).r, 10 * core::model::layer::kByteToUnit);
  EXPECT_EQ(r8.get_pixel(300, 255).r, 11 * core::model::layer::kByteToUnit);
  EXPECT_EQ(r8.get_pixel(599, 0).r, 13 * core::model::layer::kByteToUnit) << "a file after a gap is still read";
  EXPECT_EQ(r8.get_pixel(512 + 19, 256 + 9).r, 15 * core::model::layer::kByteToUnit);
  EXPECT_NE(r8.get_pixel(512 + 20, 256 + 9).r, 15 * core::model::layer::kByteToUnit) << "clipped to the stored tile";
  EXPECT_EQ(inverse.recorded_tiles(), 4u) << "the tiles it wrote back are saved into the inverse";
}

TEST_F(CanvasRecorderTest, KindsConvertThroughColours) {
  Model model = model_with_canvases(256, 256);
  CanvasRecorder step(HistoryEntry::make("x"));
  const fs::path folder = snapshot_folder(*step.entry()).value();
  // An R8 tile into the Rgba8 canvas, an Rgba32F tile out of range into it too.
  put_tile(folder, "0", tile_content({0, 0, 0, 0}, 256, PixelKind::R8, 1, 1, hex("40")));
  float px[4] = {1.7f, -0.2f, 0.5f, 1.0f};
  Bytes f(sizeof px);
  std::memcpy(f.data(), px, sizeof px);
  const Bytes f_tile = tile_content({0, 0, 0, 0}, 256, PixelKind::Rgba32F, 1, 1, f);
  CanvasRecorder inverse(HistoryEntry::make("y"));
  ASSERT_EQ(restore_tiles(folder, model, inverse).restored, 1u);
  const auto& rgba8 = canvas_of(model, 0);
  EXPECT_EQ(core::model::layer::pack_color_rgba8(rgba8.get_pixel(0, 0)), 0xff404040u);
  put_tile(folder, "0", f_tile);
  CanvasRecorder inverse2(HistoryEntry::make("z"));
  ASSERT_EQ(restore_tiles(folder, model, inverse2).restored, 1u);
  EXPECT_EQ(core::model::layer::pack_color_rgba8(rgba8.get_pixel(0, 0)), 0xff8000ffu);
}

// Tile files lie on disk, outside the program: a float tile holding a NaN,
// an infinity or a colour alpha past [0, 1] restores finite samples, each
// alpha within [0, 1], by the document reader's rule (NaN 0, an infinity the
// largest float of its sign, an alpha above 1 at 1 over the colour divided
// by it, one below 0 transparent black), into canvases of its own kind and
// of others, from a tile of one page or of several.
TEST_F(CanvasRecorderTest, FloatTilesRestoreOnlySoundSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float most = std::numeric_limits<float>::max();
  const auto floats = [](std::initializer_list<float> values) {
    Bytes out(values.size() * sizeof(float));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
  };
  const Bytes colours = floats({nan, inf, 0.5f, 1.0f, 1.0f, 0.8f, 0.6f, 2.0f, 0.5f, 0.5f, 0.5f, -0.5f});
  const Bytes values = floats({nan, -inf, 0.25f});
  // The colours again as two pages: a first pixel, then the other two.
  // (key 0 0 1, tile size 256, tile 0, pixels, Rgba32F, 3 x 1, two pages).
  const Bytes paged = reader_test::concat({hex("00 00 01 80 04 00 01 01 03 01 02 10"),
                                           Bytes(colours.begin(), colours.begin() + 16), hex("20"),
                                           Bytes(colours.begin() + 16, colours.end())});
  struct Row {
    const char* name;
    Bytes content;
    std::size_t domain;
    std::vector<Color> restored;
  };
  const float b = core::model::layer::kByteToUnit;
  const std::vector<Color> sound_colours = {{0, most, 0.5f, 1}, {0.5f, 0.4f, 0.3f, 1}, {0, 0, 0, 0}};
  const Row rows[] = {
      {"Rgba32F into its own kind", tile_content({0, 0, 1, 0}, 256, PixelKind::Rgba32F, 3, 1, colours), 1,
       sound_colours},
      {"Rgba32F of two pages", paged, 1, sound_colours},
      {"Rgba32F into Rgba8", tile_content({0, 0, 0, 0}, 256, PixelKind::Rgba32F, 3, 1, colours), 0,
       {{0, 255 * b, 128 * b, 255 * b}, {128 * b, 102 * b, 77 * b, 255 * b}, {0, 0, 0, 0}}},
      {"R32F into its own kind", tile_content({0, 0, 3, 0}, 256, PixelKind::R32F, 3, 1, values), 3,
       {{0, 0, 0, 1}, {-most, -most, -most, 1}, {0.25f, 0.25f, 0.25f, 1}}},
      {"R32F into Rgba32F", tile_content({0, 0, 1, 0}, 256, PixelKind::R32F, 3, 1, values), 1,
       {{0, 0, 0, 1}, {-most, -most, -most, 1}, {0.25f, 0.25f, 0.25f, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Model model = model_with_canvases(256, 256);
    CanvasRecorder step(HistoryEntry::make("x"));
    const fs::path folder = snapshot_folder(*step.entry()).value();
    put_tile(folder, "0", row.content);
    CanvasRecorder inverse(HistoryEntry::make("y"));
    ASSERT_EQ(restore_tiles(folder, model, inverse).restored, 1u);
    for (std::uint64_t x = 0; x < row.restored.size(); ++x)
      EXPECT_EQ(canvas_of(model, row.domain).get_pixel(x, 0), row.restored[x]) << x;
  }
}

TEST_F(CanvasRecorderTest, RecordWithoutPixelsSavesTheTileButChangesNothing) {
  Model model = model_with_canvases(256, 256);
  const Model before = model;
  CanvasRecorder step(HistoryEntry::make("x"));
  const fs::path folder = snapshot_folder(*step.entry()).value();
  put_tile(folder, "0", hex("00 00 03 80 04 00 00"));
  CanvasRecorder inverse(HistoryEntry::make("y"));
  const auto report = restore_tiles(folder, model, inverse);
  EXPECT_EQ(report.restored + report.skipped, 0u);
  EXPECT_EQ(model, before);
  EXPECT_EQ(inverse.recorded_tiles(), 1u);
}

// ---------------------------------------------------------------------------
// The inverse's tiles are written after the restore returns: whatever comes
// next finds them as writing them in the restore would have left them.

// The folders under "history", by name.
std::set<std::string> history_folder_names() {
  std::set<std::string> names;
  const fs::path root = application::history::HistoryFolder::root().value();
  if (!fs::exists(root)) return names;
  for (const auto& e : fs::directory_iterator(root)) names.insert(e.path().filename().string());
  return names;
}

// The folders of the steps of both lists, by name.
std::set<std::string> step_folder_names(const History& history) {
  std::set<std::string> names;
  for (const auto* steps : {&history.undo_steps(), &history.redo_steps()})
    for (const auto& step : *steps) names.insert(step->entry()->folder);
  return names;
}

// The bytes of the files in `folder`, counted here.
std::uint64_t file_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

// A stroke over every tile of every canvas of a layer (the float canvas's
// first tile is 1 MiB, which takes a while to compress), undone; then what the
// row does at once. Every step's folder holds as many tile files as it has
// tiles, its size is that of its files, and no folder is left of a step
// that went (nor comes back later).
TEST_F(CanvasRecorderTest, WhatFollowsAnUndoFindsTheInverseWhole) {
  auto stroke = [](Model& model) {
    auto step = std::make_unique<CanvasRecorder>(HistoryEntry::make("history.tool.brush"));
    paint_all(model, *step, 0.3f);
    return step;
  };
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<History>&, HistoryTarget&)> then;
    bool painted;  // the model as the stroke left it, else as before it
  };
  const Case cases[] = {
      {"redo", [](auto& h, auto& t) { ASSERT_TRUE(h->redo(1, t)); }, true},
      {"redo, undo", [](auto& h, auto& t) { ASSERT_TRUE(h->redo(1, t)); ASSERT_TRUE(h->undo(1, t)); }, false},
      {"a new stroke", [&](auto& h, auto& t) { h->push(stroke(t.model)); }, true},
      {"redo, then a new stroke past the step limit",
       [&](auto& h, auto& t) {
         ASSERT_TRUE(h->redo(1, t));
         h->push(stroke(t.model));
       },
       true},
      {"clearing (the document closes)", [](auto& h, auto&) { h->clear(); }, false},
      {"the history's end (the program closes)", [](auto& h, auto&) { h.reset(); }, false},
  };
  for (const Case& c : cases) {
    Model model = model_with_canvases(300, 260);
    const Model before = model;
    HistoryTarget target{model};
    auto history = std::make_unique<History>(1);
    history->push(stroke(model));
    ASSERT_TRUE(history->undo(1, target)) << c.name;
    ASSERT_EQ(model, before) << c.name;
    Model painted = model;
    {
      // The stroke again on a copy: what any stroke of the row paints.
      auto again = stroke(painted);
    }
    c.then(history, target);
    EXPECT_EQ(model, c.painted ? painted : before) << c.name;
    if (!history) {
      EXPECT_TRUE(history_folder_names().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(history_folder_names(), step_folder_names(*history)) << c.name;
    for (const auto* steps : {&history->undo_steps(), &history->redo_steps()})
      for (const auto& step : *steps) {
        const fs::path folder = folder_of(*step);
        EXPECT_EQ(step->entry()->size_on_disk, file_bytes(folder)) << c.name;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
        EXPECT_EQ(files, static_cast<const CanvasRecorder&>(*step).recorded_tiles()) << c.name;
      }
  }
}

// Some tiles wait in memory to be written after the restore, the others
// are written by the restore itself once the memory that waiting tiles may
// hold is taken; a file that cannot be put in place ("1" is a folder) costs
// its tile only. However the tiles are shared out, the inverse holds the
// files of one save after another, and undoing it puts back exactly the
// tiles it holds.
TEST_F(CanvasRecorderTest, InverseFilesAreThoseOfOneSaveAfterAnotherHoweverTheyAreWritten) {
  Model original = model_with_canvases(600, 300);
  CanvasRecorder step(HistoryEntry::make("x"));
  std::vector<TileKey> order;
  for (std::uint64_t domain : {1u, 3u})
    for (std::uint64_t tile : {0u, 3u, 5u, 1u, 2u, 4u}) {
      order.push_back({0, 0, domain, tile});
      ASSERT_TRUE(step.record_tile(0, 0, domain, 600, 300, canvas_of(original, domain), tile));
    }
  Model painted = original;
  paint_over(painted, 0.75f, {1, 3});
  constexpr std::size_t kFloatTile = 256 * 256 * 16 + 128;
  struct Case {
    const char* name;
    std::size_t memory;  // what the waiting tiles may hold
    bool blocked;        // the inverse's "1" is taken by a folder
  };
  const Case cases[] = {
      {"every tile waits", kWaitingTileMemory, false},
      {"none waits", 0, false},
      {"a few wait", 3 * kFloatTile, false},
      {"every tile waits, \"1\" blocked", kWaitingTileMemory, true},
      {"a few wait, \"1\" blocked", 3 * kFloatTile, true},
  };
  for (const Case& c : cases) {
    const std::size_t memory_before = set_waiting_tile_memory(c.memory);
    Model model = painted;
    auto inverse = std::make_unique<CanvasRecorder>(HistoryEntry::make("y"));
    const fs::path saved = snapshot_folder(*inverse->entry()).value();
    if (c.blocked) fs::create_directory(saved / "1");
    EXPECT_EQ(restore_tiles(folder_of(step), model, *inverse).restored, order.size()) << c.name;
    set_waiting_tile_memory(memory_before);
    EXPECT_EQ(model, original) << c.name;
    const std::size_t kept = c.blocked ? 1 : order.size();
    ASSERT_EQ(inverse->recorded_tiles(), kept) << c.name;
    for (std::size_t n = 0; n < kept; ++n)
      EXPECT_EQ(read_file(saved / std::to_string(n)), tile_file_bytes(order[n], canvas_of(painted, order[n].domain)))
          << c.name << ", file " << n;
    EXPECT_FALSE(fs::exists(saved / std::to_string(order.size()))) << c.name;

    // Undone through the history: the tiles it holds come back, and its
    // size is that of the files it holds.
    History history;
    HistoryTarget target{model};
    history.push(std::move(inverse));
    ASSERT_TRUE(history.undo(1, target)) << c.name;
    Model expected = original;
    for (std::size_t n = 0; n < kept; ++n) {
      const TileRect rect = tile_rect(600, 300, kTileSize, order[n].tile).value();
      for (std::int32_t y = rect.y0; y < rect.y0 + rect.height; ++y)
        for (std::int32_t x = rect.x0; x < rect.x0 + rect.width; ++x) {
          const auto ux = static_cast<std::uint64_t>(x), uy = static_cast<std::uint64_t>(y);
          canvas_of(expected, order[n].domain).set_pixel(ux, uy, canvas_of(painted, order[n].domain).get_pixel(ux, uy));
        }
    }
    EXPECT_EQ(model, expected) << c.name;
  }
}

}  // namespace
}  // namespace history_test
