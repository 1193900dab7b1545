#include "core/model/codec/buffered_value.hpp"

#include <algorithm>

#include "core/model/codec/decoder_internals.hpp"

namespace core::model::codec {

FoundValue BufferedValue::found() const {
  using K = FoundValue::Kind;
  switch (kind) {
    case Kind::Nil: return FoundValue::unit();
    case Kind::Bool: return FoundValue::of_bool(boolean);
    case Kind::U8:
    case Kind::U16:
    case Kind::U32:
    case Kind::U64: return FoundValue::of_unsigned(unsigned_value);
    case Kind::I8:
    case Kind::I16:
    case Kind::I32:
    case Kind::I64: return FoundValue::of_signed(signed_value);
    case Kind::F32: return FoundValue::of_float(static_cast<double>(f32));
    case Kind::F64: return FoundValue::of_float(f64);
    case Kind::String: return FoundValue::of_string(text);
    case Kind::Bytes: return FoundValue::of_kind(K::Bytes);
    case Kind::Sequence: return FoundValue::of_kind(K::Sequence);
    case Kind::Map: return FoundValue::of_kind(K::Map);
  }
  return FoundValue::unit();
}

namespace {

using I = DecoderInternals;

BufferedValue::Kind unsigned_kind(int payload_bytes) {
  switch (payload_bytes) {
    case 0:
    case 1: return BufferedValue::Kind::U8;
    case 2: return BufferedValue::Kind::U16;
    case 4: return BufferedValue::Kind::U32;
    default: return BufferedValue::Kind::U64;
  }
}

BufferedValue::Kind signed_kind(int payload_bytes) {
  switch (payload_bytes) {
    case 0:
    case 1: return BufferedValue::Kind::I8;
    case 2: return BufferedValue::Kind::I16;
    case 4: return BufferedValue::Kind::I32;
    default: return BufferedValue::Kind::I64;
  }
}

}  // namespace

DecodeResult<BufferedValue> read_buffered_value(ValueDecoder& d) {
  BufferedValue v;
  if (auto b = I::take_offered_byte(d)) {
    v.kind = BufferedValue::Kind::U8;
    v.unsigned_value = *b;
    return v;
  }
  auto m = I::take_marker(d);
  if (!m) return std::unexpected(std::move(m.error()));
  MarkerInfo info = classify_marker(*m);
  switch (info.family) {
    case MarkerFamily::Nil:
    case MarkerFamily::Bool:
    case MarkerFamily::Unsigned:
    case MarkerFamily::Signed:
    case MarkerFamily::Float32:
    case MarkerFamily::Float64: {
      auto s = I::read_scalar(d, *m, info);
      if (!s) return std::unexpected(std::move(s.error()));
      switch (info.family) {
        case MarkerFamily::Nil: v.kind = BufferedValue::Kind::Nil; break;
        case MarkerFamily::Bool:
          v.kind = BufferedValue::Kind::Bool;
          v.boolean = s->boolean;
          break;
        case MarkerFamily::Unsigned:
          v.kind = unsigned_kind(info.payload_bytes);
          v.unsigned_value = s->unsigned_value;
          break;
        case MarkerFamily::Signed:
          v.kind = signed_kind(info.payload_bytes);
          v.signed_value = s->signed_value;
          break;
        case MarkerFamily::Float32:
          v.kind = BufferedValue::Kind::F32;
          v.f32 = s->f32;
          break;
        default:
          v.kind = BufferedValue::Kind::F64;
          v.f64 = s->f64;
          break;
      }
      return v;
    }
    case MarkerFamily::Str:
    case MarkerFamily::Bin: {
      auto n = I::read_length(d, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto body = I::read_body(d, *n); !body) return std::unexpected(std::move(body.error()));
      auto bytes = I::scratch(d);
      if (info.family == MarkerFamily::Str && !check_utf8(bytes)) {
        v.kind = BufferedValue::Kind::String;
        v.text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      } else {
        v.kind = BufferedValue::Kind::Bytes;
        v.bytes.assign(bytes.begin(), bytes.end());
      }
      return v;
    }
    case MarkerFamily::Array:
    case MarkerFamily::Map: {
      auto n = I::read_length(d, info);
      if (!n) return std::unexpected(std::move(n.error()));
      if (auto level = I::enter_nesting(d); !level) return std::unexpected(std::move(level.error()));
      v.kind = info.family == MarkerFamily::Array ? BufferedValue::Kind::Sequence : BufferedValue::Kind::Map;
      std::uint64_t count = info.family == MarkerFamily::Map ? 2ull * *n : *n;
      // Buffered values nest without a schema, so an announced count reserves
      // little: 1023 nested arrays that each announce 2^32 elements must not
      // hold a megabyte apiece before any element arrives.
      v.items.reserve(std::min<std::uint64_t>(count, 16));
      for (std::uint64_t i = 0; i < count; ++i) {
        auto item = read_buffered_value(d);
        if (!item) return item;
        v.items.push_back(std::move(*item));
      }
      I::leave_nesting(d);
      return v;
    }
    case MarkerFamily::Ext: return std::unexpected(I::refuse(d, *m, "any value"));
    default: return std::unexpected(MessagePackDecodeError::unexpected_marker(*m));
  }
}

}  // namespace core::model::codec
