// libFuzzer entry for the MessagePack decoder: hostile bytes go through the
// skipper, a recursive record schema that uses every shaped reader, and the
// same schema behind a Zstandard stream. Any crash, hang, sanitizer report or
// broken invariant is a finding.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/codec/buffered_value.hpp"
#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/zstd_source.hpp"

namespace {

using namespace core::model::codec;

// A record that nests through its own list: name, kids, storage enum,
// resolution pair, pixels, strength, visible.
constexpr FieldSpec kNodeFields[] = {{"name", FieldPresence::Required},     {"kids", FieldPresence::Defaulted},
                                     {"storage", FieldPresence::Optional},  {"resolution", FieldPresence::Required},
                                     {"pixels", FieldPresence::Optional},   {"strength", FieldPresence::Defaulted},
                                     {"visible", FieldPresence::Defaulted}};
// An entry's position in kNodeFields is the field number that read_node switches on, so moving a
// field means moving its case as well, and the count in the second text has to follow the array.
constexpr RecordShape kNodeShape{"struct Node", "struct Node with 7 elements", kNodeFields};
constexpr std::string_view kStorageNames[] = {"Disabled", "Constant", "Canvas", "Mask"};
// Bits 1 and 2 are set, matching Constant and Canvas, the two variants for which read_node has a
// payload to read.
constexpr EnumShape kStorageShape{"enum DomainStorage", kStorageNames, 0b0110};

// Aborts instead of using assert, so a broken invariant stops the fuzzer in builds with NDEBUG
// too.
void check(bool condition) {
  if (!condition) std::abort();
}

// A decode error is a normal result for hostile bytes; what is checked is that an InvalidData
// error carries a text. Other kinds may leave theirs empty.
void check_error(const MessagePackDecodeError& e) {
  if (e.kind == DecodeErrorKind::InvalidData) check(!e.text.empty());
}

// Calls itself through the kids list and sets no depth limit of its own, so it relies on the
// decoder's nesting budget to end deep input. The count goes up on entry, before anything is read,
// so records that fail are counted too.
DecodeStatus read_node(ValueDecoder& d, int& nodes) {
  ++nodes;
  return d.read_record(
      kNodeShape,
      [&](ValueDecoder& d, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: {
            auto v = d.read_shared_string();
            if (!v) return std::unexpected(v.error());
            // Empty text has to come back as a pointer to an empty string, not as null.
            check(*v != nullptr);
            return {};
          }
          case 1:
            // 64 stands as the size of one element, so the reserve hook may be asked for at most
            // kListReserveBytes / 64 elements, whatever count the array announces.
            return d.read_list("a sequence", 64, [&](ValueDecoder& d) { return read_node(d, nodes); },
                               [](std::size_t n) { check(n <= ValueDecoder::kListReserveBytes / 64); });
          case 2: {
            auto present = d.read_option_present();
            if (!present) return std::unexpected(present.error());
            if (!*present) return {};
            auto v = d.read_enum(kStorageShape, [](ValueDecoder& d, std::size_t variant) -> DecodeStatus {
              if (variant == 1) {
                auto f = d.read_f32();
                if (!f) return std::unexpected(f.error());
                return {};
              }
              return d.read_fixed_array("an array of length 4", 4, [](ValueDecoder& d, std::size_t) -> DecodeStatus {
                auto u = d.read_u8();
                if (!u) return std::unexpected(u.error());
                return {};
              });
            });
            if (!v) return std::unexpected(v.error());
            check(*v < 4);
            return {};
          }
          case 3: {
            auto v = d.read_unsigned_pair();
            if (!v) return std::unexpected(v.error());
            return {};
          }
          case 4: {
            auto present = d.read_option_present();
            if (!present) return std::unexpected(present.error());
            if (!*present) return {};
            auto v = d.read_byte_array();
            if (!v) return std::unexpected(v.error());
            return {};
          }
          case 5: {
            // A number or four numbers, read ahead and then decided: each
            // alternative reads the buffered bytes again.
            auto v = read_buffered_value(d);
            if (!v) return std::unexpected(v.error());
            (void)v->found().describe();
            // A failed attempt is not an error of the record: it used up only the reread of the
            // buffered bytes, and d already stands behind the value.
            auto scalar = reread(*v, {}, [](ValueDecoder& d) { return d.read_f32(); });
            if (scalar) return {};
            auto vector = reread(*v, {}, [](ValueDecoder& d) {
              return d.read_fixed_array("an array of length 4", 4, [](ValueDecoder& d, std::size_t) -> DecodeStatus {
                auto f = d.read_f32();
                if (!f) return std::unexpected(f.error());
                return {};
              });
            });
            (void)vector;
            // Succeeds even if neither form fitted, so decoding goes on to the fields behind this
            // one.
            return {};
          }
          default: {
            auto v = d.read_bool();
            if (!v) return std::unexpected(v.error());
            return {};
          }
        }
      },
      [](std::size_t) {});
}

// Each decoder uses up its source, hence two sources over the same bytes, one to skip and one to
// read.
void decode_all_ways(ByteSource& a, ByteSource& b, bool human_readable) {
  {
    ValueDecoder d(a, {.human_readable = human_readable});
    auto skipped = d.skip_value();
    if (!skipped) check_error(skipped.error());
  }
  {
    ValueDecoder d(b, {.human_readable = human_readable});
    int nodes = 0;
    auto read = read_node(d, nodes);
    if (!read) check_error(read.error());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  MemorySource plain_a(bytes), plain_b(bytes);
  // The parity of the size picks the setting, so both are tried without giving up an input byte
  // for it.
  decode_all_ways(plain_a, plain_b, size % 2 == 0);
  if (is_zstandard_start(bytes)) {
    MemorySource raw_a(bytes), raw_b(bytes);
    auto zstd_a = ZstdSource::create(raw_a);
    auto zstd_b = ZstdSource::create(raw_b);
    if (zstd_a && zstd_b) decode_all_ways(*zstd_a, *zstd_b, true);
  }
  return 0;
}
