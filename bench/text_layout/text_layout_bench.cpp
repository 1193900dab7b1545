// Laying out and drawing 10,000 labels of mixed scripts (Latin, Japanese, Chinese,
// Hebrew, Arabic, digits), one line each, as a panel full of labels would. Bare
// HarfBuzz shaping of the same strings runs beside it as the peer figure: the
// layout's own cost is what it adds on top (bidirectional analysis, script runs,
// clusters). Long paragraphs are laid out wrapped beside unwrapped. The two
// sides of each ratio printed at the end are timed in turn by the thread's
// CPU clock, in as many rounds as the minimum time takes, kRepetitions
// times interleaved with the other benchmarks; the ratio is the median.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <hb.h>

#include "bench/ratio_reporter.hpp"
#include "toolkit/core/resources/text_atlas.hpp"
#include "toolkit/core/resources/text_layout.hpp"
#include "toolkit/draw/painter.hpp"

namespace {

using toolkit::core::resources::FontFace;
using toolkit::core::resources::FontSet;
using toolkit::core::resources::layout_text;
using toolkit::core::resources::TextAtlas;
using toolkit::core::resources::TextLayout;

constexpr int kLabels = 10'000;
// Repetitions of each benchmark: on a shared machine the median of several
// interleaved runs is what stays put from one run of the program to the next.
constexpr int kRepetitions = 7;

const std::vector<std::string>& labels() {
  static const std::vector<std::string> out = [] {
    const char* words[] = {"Roughness", "Metalness", "Layer", "Export", "Brush size", "Opacity",
                           "レイヤー", "書き出し", "ブラシ", "不透明度", "图层", "导出", "画笔",
                           "粗糙度", "שכבה", "ייצוא", "מברשת", "طبقة", "تصدير", "فرشاة",
                           "42", "3.14", "100%", "(x2)"};
    constexpr std::uint32_t count = sizeof(words) / sizeof(words[0]);
    std::vector<std::string> v;
    std::uint32_t seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int i = 0; i < kLabels; ++i) {
      std::string s;
      const std::uint32_t n = 1 + next() % 4;
      for (std::uint32_t w = 0; w < n; ++w) {
        if (w) s += ' ';
        s += words[next() % count];
      }
      v.push_back(std::move(s));
    }
    return v;
  }();
  return out;
}

const std::shared_ptr<const FontFace>& face() {
  static const auto f = toolkit::core::resources::load_interface_face();
  return f;
}

// Every label laid out on one line.
void lay_out_labels(const FontSet& font) {
  for (const std::string& s : labels()) {
    TextLayout l = layout_text(font, s, false, 0);
    benchmark::DoNotOptimize(l.width);
  }
}

// Bare HarfBuzz over the interface font: shaping alone, the peer figure.
class HarfBuzzShaper {
 public:
  HarfBuzzShaper() {
    const auto data = toolkit::core::resources::embedded_interface_font();
    blob_ = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face_ = hb_face_create(blob_, 0);
    font_ = hb_font_create(face_);
    buffer_ = hb_buffer_create();
  }
  ~HarfBuzzShaper() {
    hb_buffer_destroy(buffer_);
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
  }
  HarfBuzzShaper(const HarfBuzzShaper&) = delete;
  HarfBuzzShaper& operator=(const HarfBuzzShaper&) = delete;

  // Every label shaped as one run.
  void shape_labels() {
    for (const std::string& s : labels()) {
      hb_buffer_clear_contents(buffer_);
      hb_buffer_add_utf8(buffer_, s.data(), static_cast<int>(s.size()), 0, -1);
      hb_buffer_guess_segment_properties(buffer_);
      hb_shape(font_, buffer_, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buffer_));
    }
  }

 private:
  hb_blob_t* blob_ = nullptr;
  hb_face_t* face_ = nullptr;
  hb_font_t* font_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
};

void BM_LayoutLabels(benchmark::State& state) {
  const FontSet font = FontSet::create(face(), 14 * 256, 1.0f);
  for (auto _ : state) lay_out_labels(font);
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LayoutLabels)->Unit(benchmark::kMillisecond);

void BM_HarfBuzzShapeOnly(benchmark::State& state) {
  HarfBuzzShaper shaper;
  for (auto _ : state) shaper.shape_labels();
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_HarfBuzzShapeOnly)->Unit(benchmark::kMillisecond);

// The two above in turn, for their ratio (`quoda_bench::time_in_turn`).
void BM_LayoutAgainstHarfBuzz(benchmark::State& state) {
  const FontSet font = FontSet::create(face(), 14 * 256, 1.0f);
  HarfBuzzShaper shaper;
  quoda_bench::time_in_turn(state, [&] { lay_out_labels(font); }, [&] { shaper.shape_labels(); }, "layout_ms",
                            "harfbuzz_ms");
}
BENCHMARK(BM_LayoutAgainstHarfBuzz)->Unit(benchmark::kMillisecond);

// Recording glyph shapes for laid-out labels with a warm atlas (every glyph cached)
// into a reused recording, as in a steady frame (a layer keeps its scratch buffer).
void BM_DrawLabels(benchmark::State& state) {
  const FontSet font = FontSet::create(face(), 14 * 256, 1.0f);
  std::vector<TextLayout> layouts;
  for (const std::string& s : labels()) layouts.push_back(layout_text(font, s, false, 0));
  TextAtlas atlas;
  std::size_t shapes = 0;
  toolkit::draw::ShapeBuffer scratch;
  for (auto _ : state) {
    scratch.clear();
    toolkit::draw::Painter painter(std::move(scratch), 1.0f);
    for (int i = 0; i < kLabels; ++i) {
      painter.set_current_node(toolkit::draw::NodeBox{(i % 8) * 200 * 256, (i / 8) * 24 * 256,
                                                      200 * 256, 24 * 256});
      painter.glyphs(0, 0, layouts[static_cast<std::size_t>(i)], 0xFFFFFFFFu, 0, atlas);
    }
    shapes = painter.buffer().shapes.size();
    benchmark::DoNotOptimize(shapes);
    scratch = painter.take_buffer();
  }
  state.counters["shapes"] = static_cast<double>(shapes);
  state.counters["atlas_glyphs"] = static_cast<double>(atlas.cached_glyphs());
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_DrawLabels)->Unit(benchmark::kMillisecond);

// Layout and drawing together, with a cold atlas in each run: the first frame of
// a panel full of labels (every glyph at every phase rasterised once).
void BM_LayoutAndDrawColdAtlas(benchmark::State& state) {
  const FontSet font = FontSet::create(face(), 14 * 256, 1.0f);
  for (auto _ : state) {
    TextAtlas atlas;
    toolkit::draw::Painter painter(toolkit::draw::ShapeBuffer{}, 1.0f);
    for (int i = 0; i < kLabels; ++i) {
      painter.set_current_node(toolkit::draw::NodeBox{(i % 8) * 200 * 256, (i / 8) * 24 * 256,
                                                      200 * 256, 24 * 256});
      const TextLayout l = layout_text(font, labels()[static_cast<std::size_t>(i)], false, 0);
      painter.glyphs(0, 0, l, 0xFFFFFFFFu, 0, atlas);
    }
    benchmark::DoNotOptimize(painter.buffer().shapes.size());
    state.counters["atlas_glyphs"] = static_cast<double>(atlas.cached_glyphs());
    state.counters["atlas_side"] = static_cast<double>(atlas.width());
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LayoutAndDrawColdAtlas)->Unit(benchmark::kMillisecond);

// The same with a warm atlas: a later frame that lays its labels out again.
void BM_LayoutAndDrawWarmAtlas(benchmark::State& state) {
  const FontSet font = FontSet::create(face(), 14 * 256, 1.0f);
  TextAtlas atlas;
  toolkit::draw::ShapeBuffer scratch;
  for (auto _ : state) {
    scratch.clear();
    toolkit::draw::Painter painter(std::move(scratch), 1.0f);
    for (int i = 0; i < kLabels; ++i) {
      painter.set_current_node(toolkit::draw::NodeBox{(i % 8) * 200 * 256, (i / 8) * 24 * 256,
                                                      200 * 256, 24 * 256});
      const TextLayout l = layout_text(font, labels()[static_cast<std::size_t>(i)], false, 0);
      painter.glyphs(0, 0, l, 0xFFFFFFFFu, 0, atlas);
    }
    benchmark::DoNotOptimize(painter.buffer().shapes.size());
    scratch = painter.take_buffer();
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LayoutAndDrawWarmAtlas)->Unit(benchmark::kMillisecond);

// One long paragraph (no line feed) of `bytes` bytes: words of the label list
// (mixed scripts) or Latin words only, separated by spaces.
std::string long_paragraph(std::size_t bytes, bool mixed) {
  const char* latin[] = {"Roughness", "metalness", "layer", "export", "brush", "size", "opacity", "of", "the", "42"};
  std::string s;
  std::uint32_t seed = 777;
  while (s.size() < bytes) {
    seed = seed * 1664525u + 1013904223u;
    if (!s.empty()) s += ' ';
    if (mixed) {
      const auto& l = labels()[(seed >> 8) % labels().size()];
      s += l;
    } else {
      s += latin[(seed >> 8) % 10];
    }
  }
  return s;
}

// A long paragraph laid out wrapped to a 300-pixel column, and the same text
// unwrapped (one line) as the peer figure, in turn
// (`quoda_bench::time_in_turn`): wrapping should add a small constant
// factor, whatever the paragraph's length. Arguments: kilobytes, mixed
// scripts (1) or Latin (0).
void BM_LongParagraph(benchmark::State& state) {
  const FontSet font = FontSet::create(face(), 14 * 256, 1.0f);
  const std::string text = long_paragraph(static_cast<std::size_t>(state.range(0)) * 1024, state.range(1) != 0);
  std::size_t lines = 0;
  quoda_bench::time_in_turn(
      state,
      [&] {
        TextLayout l = layout_text(font, text, true, 300);
        lines = l.lines.size();
        benchmark::DoNotOptimize(l.width);
      },
      [&] {
        TextLayout l = layout_text(font, text, false, 300);
        benchmark::DoNotOptimize(l.width);
      },
      "wrapped_ms", "unwrapped_ms");
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(text.size()));
}
// The paragraphs: kilobytes and mixed scripts (1) or Latin (0).
constexpr std::pair<int, int> kParagraphs[] = {{100, 0}, {400, 0}, {100, 1}, {400, 1}, {1000, 1}};

void paragraph_args(benchmark::internal::Benchmark* b) {
  for (const auto& [kib, mixed] : kParagraphs) b->Args({kib, mixed});
}
BENCHMARK(BM_LongParagraph)->ArgNames({"KiB", "mixed"})->Apply(paragraph_args)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<quoda_bench::RatioPair> pairs{
      {"BM_LayoutAgainstHarfBuzz", "", "10,000 labels: layout / HarfBuzz shaping alone"}};
  for (const auto& [kib, mixed] : kParagraphs)
    pairs.push_back({"BM_LongParagraph/KiB:" + std::to_string(kib) + "/mixed:" + std::to_string(mixed), "",
                     "long paragraph of " + std::to_string(kib) + " KiB" + (mixed ? ", mixed scripts" : "") +
                         ": wrapped / unwrapped"});
  return quoda_bench::run_with_ratios(argc, argv, std::move(pairs), kRepetitions);
}
