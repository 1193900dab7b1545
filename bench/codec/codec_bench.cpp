// Encoding and decoding document-like records (a name, a colour record, an
// index, a flag and a 4 KiB plain-data array each) with the codec and with
// msgpack-c++, on the same data in one run; the ratios (codec time over
// msgpack-c++ time, medians when repeated) are printed at the end.

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/value_encoder.hpp"

namespace {

using namespace core::model::codec;

// The record both formats carry. Its five fields are written, and read back, in the order declared
// here.
struct Layer {
  std::string name;
  float color[4];
  std::uint32_t index;
  bool visible;
  std::vector<std::uint8_t> pixels;
};

// Builds n layers that depend only on their index, so each benchmark works on the same data. Layer
// 3, for example, is named "Layer 3", has index 2931 (3 * 977), is not visible and holds 4096
// bytes of value 3.
std::vector<Layer> make_layers(int n) {
  std::vector<Layer> layers;
  for (int i = 0; i < n; ++i) {
    Layer l{"Layer " + std::to_string(i), {0.5f, 0.25f, 0.125f, 1.0f}, static_cast<std::uint32_t>(i * 977), i % 2 == 0,
            std::vector<std::uint8_t>(4096, static_cast<std::uint8_t>(i))};
    layers.push_back(std::move(l));
  }
  return layers;
}

void encode_ours(const std::vector<Layer>& layers, ValueEncoder& e) {
  (void)e.write_sequence_header(static_cast<std::uint32_t>(layers.size()));
  // The map header's 5 must equal the key and value pairs that follow; the visible field writes
  // its key and value in one call. The order matters too, because the msgpack-c++ decoder picks
  // fields by position.
  for (const auto& l : layers) {
    (void)e.write_map_header(5);
    (void)e.write_key("name");
    (void)e.write_string(l.name);
    (void)e.write_key("color");
    (void)e.write_color(l.color[0], l.color[1], l.color[2], l.color[3]);
    (void)e.write_key("index");
    (void)e.write_unsigned(l.index);
    (void)e.write_bool_field("visible", l.visible);
    (void)e.write_key("pixels");
    (void)e.write_byte_string(l.pixels);
  }
}

// Writes the same fields in the same order as `encode_ours`, with the colour as a nested map of
// four floats, so that both encoders do matching work.
void encode_msgpack(const std::vector<Layer>& layers, msgpack::packer<msgpack::sbuffer>& pk) {
  pk.pack_array(static_cast<std::uint32_t>(layers.size()));
  for (const auto& l : layers) {
    pk.pack_map(5);
    pk.pack(std::string_view("name"));
    pk.pack(l.name);
    pk.pack(std::string_view("color"));
    pk.pack_map(4);
    const char* keys[] = {"r", "g", "b", "a"};
    for (int c = 0; c < 4; ++c) {
      pk.pack(std::string_view(keys[c]));
      pk.pack_float(l.color[c]);
    }
    pk.pack(std::string_view("index"));
    pk.pack(l.index);
    pk.pack(std::string_view("visible"));
    pk.pack(l.visible);
    pk.pack(std::string_view("pixels"));
    // Writes only the header with the length; the body call then appends the raw bytes, so both
    // must be given the same size.
    pk.pack_bin(static_cast<std::uint32_t>(l.pixels.size()));
    pk.pack_bin_body(reinterpret_cast<const char*>(l.pixels.data()), static_cast<std::uint32_t>(l.pixels.size()));
  }
}

constexpr FieldSpec kColorFields[] = {{"r"}, {"g"}, {"b"}, {"a"}};
constexpr RecordShape kColorShape{"struct Color", "struct Color with 4 elements", kColorFields};
// A name's position in this list is the number `read_layer` switches on: "name" is 0 and "pixels"
// is 4. Reordering the list means reordering the cases.
constexpr FieldSpec kLayerFields[] = {{"name"}, {"color"}, {"index"}, {"visible"}, {"pixels"}};
constexpr RecordShape kLayerShape{"struct Layer", "struct Layer with 5 elements", kLayerFields};

// Fills `l` field by field in place. The first value that fails to decode passes its error up,
// leaving the fields read before it already set.
DecodeStatus read_layer(ValueDecoder& d, Layer& l) {
  return d.read_record(kLayerShape, [&](ValueDecoder& d, std::size_t f) -> DecodeStatus {
    switch (f) {
      case 0: {
        auto v = d.read_string();
        if (!v) return std::unexpected(v.error());
        l.name = std::move(*v);
        return {};
      }
      case 1:
        // The field number indexes `l.color` directly, so `kColorFields` must stay in r, g, b, a
        // order with no more than four entries.
        return d.read_record(kColorShape, [&](ValueDecoder& d, std::size_t c) -> DecodeStatus {
          auto v = d.read_f32();
          if (!v) return std::unexpected(v.error());
          l.color[c] = *v;
          return {};
        });
      case 2: {
        auto v = d.read_u32();
        if (!v) return std::unexpected(v.error());
        l.index = *v;
        return {};
      }
      case 3: {
        auto v = d.read_bool();
        if (!v) return std::unexpected(v.error());
        l.visible = *v;
        return {};
      }
      // Takes field 4, the pixels. A sixth field in the shape would also land here unless it gets
      // a case of its own.
      default: {
        auto v = d.read_byte_array();
        if (!v) return std::unexpected(v.error());
        l.pixels = std::move(*v);
        return {};
      }
    }
  });
}

// 256 layers of 4096 bytes make 1 MiB of pixels a pass, which far outweighs the other fields.
constexpr int kLayers = 256;

void BM_Encode_Codec(benchmark::State& state) {
  auto layers = make_layers(kLayers);
  std::size_t bytes = 0;
  // Both sides reuse their buffer, so the figures compare encoding rather
  // than fresh page faults.
  MemorySink sink;
  for (auto _ : state) {
    sink.clear();
    ValueEncoder e(sink);
    encode_ours(layers, e);
    bytes = sink.bytes().size();
    benchmark::DoNotOptimize(sink.bytes().data());
  }
  // Each iteration encodes the same layers, so the last size stands for all of them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Encode_MsgpackCxx(benchmark::State& state) {
  auto layers = make_layers(kLayers);
  std::size_t bytes = 0;
  msgpack::sbuffer buffer;
  for (auto _ : state) {
    buffer.clear();
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    encode_msgpack(layers, pk);
    bytes = buffer.size();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The input of both decode benchmarks. The codec's output is MessagePack, which is why msgpack-c++
// can unpack it as well.
std::vector<std::uint8_t> encoded_layers() {
  MemorySink sink;
  ValueEncoder e(sink);
  encode_ours(make_layers(kLayers), e);
  return sink.take_bytes();
}

void BM_Decode_Codec(benchmark::State& state) {
  auto bytes = encoded_layers();
  for (auto _ : state) {
    MemorySource source(bytes);
    ValueDecoder d(source);
    // Declared inside the loop, so allocating and freeing the layers is part of the timed work, as
    // it is in the msgpack-c++ benchmark.
    std::vector<Layer> layers;
    auto status = d.read_list(
        "a sequence", sizeof(Layer),
        [&](ValueDecoder& d) {
          layers.emplace_back();
          return read_layer(d, layers.back());
        },
        [&](std::size_t n) { layers.reserve(n); });
    if (!status) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(layers.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Decode_MsgpackCxx(benchmark::State& state) {
  auto bytes = encoded_layers();
  for (auto _ : state) {
    // The handle owns the unpacked object tree that `root` and the references below point into, so
    // it has to outlive the copying loop.
    auto handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const msgpack::object& root = handle.get();
    std::vector<Layer> layers(root.via.array.size);
    for (std::uint32_t i = 0; i < root.via.array.size; ++i) {
      // Fields are taken by position without comparing keys: 0 is the name, 1 the colour map, 4
      // the pixels, as `encode_ours` wrote them.
      const msgpack::object_map& m = root.via.array.ptr[i].via.map;
      Layer& l = layers[i];
      l.name = m.ptr[0].val.as<std::string>();
      const msgpack::object_map& c = m.ptr[1].val.via.map;
      for (int k = 0; k < 4; ++k) l.color[k] = c.ptr[k].val.as<float>();
      l.index = m.ptr[2].val.as<std::uint32_t>();
      l.visible = m.ptr[3].val.as<bool>();
      const msgpack::object_bin& bin = m.ptr[4].val.via.bin;
      l.pixels.assign(bin.ptr, bin.ptr + bin.size);
    }
    benchmark::DoNotOptimize(layers.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// `RatioReporter` finds these by name, as "BM_", then "Encode" or "Decode", then "_Codec" or
// "_MsgpackCxx"; a renamed benchmark drops out of the ratios.
BENCHMARK(BM_Encode_Codec);
BENCHMARK(BM_Encode_MsgpackCxx);
BENCHMARK(BM_Decode_Codec);
BENCHMARK(BM_Decode_MsgpackCxx);

// The console report, then codec / msgpack-c++ for encoding and decoding.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Plain runs and medians pass; other aggregates such as the mean or deviation are skipped.
      // Aggregates are reported after their runs, so the median overwrites them: times of 10, 14
      // and 11 leave 11 in the map.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // The bare function name carries no suffix for repetitions or other settings, so the lookup
      // in `Finalize` still matches.
      cpu_time_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* what : {"Encode", "Decode"}) {
      const auto ours = cpu_time_.find(std::string("BM_") + what + "_Codec");
      const auto peer = cpu_time_.find(std::string("BM_") + what + "_MsgpackCxx");
      // A filter on the command line may leave out either side; no ratio is printed then, nor for
      // a zero divisor. Otherwise 30 against 40 prints 0.75, and below 1 the codec is the faster.
      if (ours == cpu_time_.end() || peer == cpu_time_.end() || peer->second <= 0) continue;
      std::printf("%s: codec / msgpack-c++ = %.2f\n", what, ours->second / peer->second);
    }
  }

 private:
  std::map<std::string, double> cpu_time_;
};

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the run, since it takes the library's own flags, such as filter and
  // repetitions, out of the arguments.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
