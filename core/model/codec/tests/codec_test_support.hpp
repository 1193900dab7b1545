#pragma once

// Helpers shared by the codec tests: hex fixtures and one runner that feeds
// the same bytes to a reader through every byte source.

#include <zstd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/value_decoder.hpp"
#include "core/model/codec/zstd_source.hpp"
#include "filesys/persistent_file.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "support/text.hpp"

namespace codec_test {

using namespace core::model::codec;
using Bytes = std::vector<std::uint8_t>;

/// "81 a5 6d" -> bytes; spaces ignored.
inline Bytes hex(std::string_view text) {
  Bytes out;
  int hi = -1;
  for (char c : text) {
    const int v = support::hex_digit_value(c);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string to_hex(const Bytes& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

/// A MessagePack string value holding `text`.
inline Bytes mp_str(std::string_view text) {
  Bytes out;
  if (text.size() < 32) out.push_back(static_cast<std::uint8_t>(0xa0 | text.size()));
  else out = {0xd9, static_cast<std::uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

/// `depth` arrays of one element nested inside one another, innermost empty.
inline Bytes nested_arrays(std::size_t depth) {
  Bytes out(depth, 0x91);
  if (depth > 0) out.back() = 0x90;
  return out;
}

inline std::string describe(const MessagePackDecodeError& e) {
  switch (e.kind) {
    case DecodeErrorKind::MarkerReadFailed: return "MarkerReadFailed: " + e.io.message;
    case DecodeErrorKind::DataReadFailed: return "DataReadFailed: " + e.io.message;
    case DecodeErrorKind::UnexpectedMarker: return fmt::format("UnexpectedMarker: {:02x}", e.marker);
    case DecodeErrorKind::ElementCountMismatch: return fmt::format("ElementCountMismatch: {}", e.count);
    case DecodeErrorKind::InvalidData: return e.text;
    case DecodeErrorKind::InvalidUtf8: return "InvalidUtf8";
    case DecodeErrorKind::NestingTooDeep: return "NestingTooDeep";
  }
  return "?";
}

/// The byte sources a reader must behave the same over.
enum class SourceKind { Memory, SmallBufferedFile, Zstd, ZstdAfterSkippableFrame };

inline std::string source_name(SourceKind k) {
  switch (k) {
    case SourceKind::Memory: return "memory";
    case SourceKind::SmallBufferedFile: return "buffered file";
    case SourceKind::Zstd: return "zstd";
    case SourceKind::ZstdAfterSkippableFrame: return "zstd after skippable frame";
  }
  return "?";
}

inline Bytes zstd_compress(const Bytes& plain) {
  Bytes out(ZSTD_compressBound(plain.size()));
  std::size_t n = ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 3);
  out.resize(n);
  return out;
}

inline Bytes skippable_frame(const Bytes& payload) {
  Bytes out = {0x53, 0x2a, 0x4d, 0x18};  // magic 0x184D2A53
  std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

/// A temporary file (in a folder of its own), removed when dropped.
struct TempFile {
  filesys::testing::TempTree folder;
  std::filesystem::path path;
  explicit TempFile(const Bytes& content = {})
      : path(folder.file("file", std::string_view(reinterpret_cast<const char*>(content.data()), content.size()))) {}
  /// The file as the file layer names it.
  filesys::PersistentFile file() const { return filesys::PersistentFile::file_system(path); }
  Bytes read() const {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
};

/// Runs `reader` over `bytes` from the given source; the reader returns a
/// description of what it read or the error's description.
inline std::string run_over(SourceKind kind, const Bytes& bytes,
                            const std::function<std::string(ValueDecoder&)>& reader, DecodeOptions options = {}) {
  switch (kind) {
    case SourceKind::Memory: {
      MemorySource source(bytes);
      ValueDecoder d(source, options);
      return reader(d);
    }
    case SourceKind::SmallBufferedFile: {
      TempFile file(bytes);
      // A tiny buffer makes markers, lengths and bodies cross chunk borders.
      auto source = BufferedFileSource::open(file.file(), 3);
      if (!source) return "open failed";
      ValueDecoder d(*source, options);
      return reader(d);
    }
    case SourceKind::Zstd:
    case SourceKind::ZstdAfterSkippableFrame: {
      Bytes compressed = zstd_compress(bytes);
      if (kind == SourceKind::ZstdAfterSkippableFrame) compressed = concat({skippable_frame(hex("01 02 03")), compressed});
      MemorySource raw(compressed);
      auto source = ZstdSource::create(raw);
      if (!source) return "zstd failed";
      ValueDecoder d(*source, options);
      return reader(d);
    }
  }
  return "?";
}

inline constexpr SourceKind kAllSources[] = {SourceKind::Memory, SourceKind::SmallBufferedFile, SourceKind::Zstd,
                                             SourceKind::ZstdAfterSkippableFrame};

template <typename T, typename F>
  requires(!std::is_void_v<T>)
std::string show(const DecodeResult<T>& r, F&& format) {
  if (!r) return describe(r.error());
  return format(*r);
}

inline std::string show(const DecodeStatus& r, const std::string& ok) {
  if (!r) return describe(r.error());
  return ok;
}

}  // namespace codec_test
