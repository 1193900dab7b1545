#include "core/state/document/document_file.hpp"

#include "core/model/codec/byte_source.hpp"
#include "core/model/codec/compressed_sink.hpp"
#include "core/model/codec/document_stream.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/document/document_reader.hpp"
#include "core/model/document/document_writer.hpp"
#include "filesys/document_path.hpp"
#include "support/text.hpp"
#include "toolkit/core/diagnostics.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace core::state::document {

namespace codec = core::model::codec;
using Clock = std::chrono::steady_clock;
using toolkit::core::print_line;
using toolkit::core::Stream;

namespace {

std::unexpected<SaveFailure> save_failed(FileError::Kind kind, std::string reason) {
  return std::unexpected(SaveFailure{kind, std::move(reason)});
}

// Reads the one document of a built reading stack.
std::expected<core::model::Model, FileError> read_stream(
    std::expected<codec::DocumentStream, codec::DocumentStreamFailure> stream) {
  if (!stream) {
    return std::unexpected(stream.error().kind == codec::DocumentStreamFailure::Kind::FillFailed
                               ? FileError::Kind::FileCorrupted
                               : FileError::Kind::CompressionError);
  }
  auto document = core::model::document::read_document(stream->decoder());
  if (!document) return std::unexpected(FileError::Kind::DeserializationError);
  return std::move(document->model);
}

std::chrono::nanoseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

}  // namespace

std::string SaveFailure::text() const {
  std::string out = error.debug_string();
  if (!reason.empty()) out += ": " + reason;
  return out;
}

std::expected<void, SaveFailure> save_document(const PersistentFile& target, const core::model::Model& model) {
  if (!target.is_file_system()) return save_failed(FileError::Kind::FileWriteFailed, {});
  // Every byte goes to a temporary file beside the target; only `finish`
  // puts it in the target's place, so a failure at any point (an encoding
  // error, a full disk, a crash) leaves the old file as it was.
  auto sink = codec::CompressedFileSink::create(target);
  if (!sink) return save_failed(FileError::Kind::FileWriteFailed, sink.error().message);

  const auto start = Clock::now();
  codec::ValueEncoder encoder(*sink);
  if (auto written = core::model::document::write_document(encoder, model); !written)
    return save_failed(FileError::Kind::SerializationError, written.error().to_string());
  print_line(Stream::Out, "  Serialize: " + format_elapsed(since(start)));

  const auto flush_start = Clock::now();
  if (auto finished = sink->finish(); !finished)
    return save_failed(FileError::Kind::CompressionError, finished.error().message);
  print_line(Stream::Out, "  Compress + flush: " + format_elapsed(since(flush_start)));
  return {};
}

std::expected<core::model::Model, FileError> read_document_from(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(FileError::Kind::FileNotFound);
  return read_stream(codec::DocumentStream::create(bytes));
}

std::expected<core::model::Model, FileError> load_document(const PersistentFile& file,
                                                           std::string_view document_extension) {
  const auto extension = filesys::path_extension(file.path());
  if (!extension) {
    print_line(Stream::Err, fmt::format("Error: File has no extension, expected '{}'", document_extension));
    return std::unexpected(FileError::invalid_file_extension({}));
  }
  if (*extension != document_extension) {
    std::string found = support::utf8_lossy(*extension);
    print_line(Stream::Err, fmt::format("Error: File extension '{}' does not match expected extension '{}'", found,
                                        document_extension));
    return std::unexpected(FileError::invalid_file_extension(std::move(found)));
  }

  print_line(Stream::Out, "Document Read " + file.debug_string());
  const auto start = Clock::now();
  // A file that cannot be opened reads as no bytes at all. The file is
  // streamed through the reader's buffer (its compressed bytes are never
  // all in memory at once); the decompressor puts large byte strings
  // straight into their final memory.
  std::expected<core::model::Model, FileError> model = std::unexpected(FileError::Kind::FileNotFound);
  if (file.is_file_system()) {
    if (auto opened = file.reader(codec::BufferedFileSource::kDocumentCapacity)) {
      codec::BufferedFileSource source(std::move(*opened));
      auto first = source.peek();
      if (!first) {
        model = std::unexpected(FileError::Kind::FileCorrupted);
      } else if (!first->empty()) {
        model = read_stream(codec::DocumentStream::create(std::move(source)));
      }
    }
  }
  print_line(Stream::Out, "  Read + deserialize: " + format_elapsed(since(start)));
  return model;
}

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  struct Unit {
    std::int64_t nanoseconds;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "µs"}, {1, "ns"}};
  const std::int64_t ns = std::max<std::int64_t>(elapsed.count(), 0);
  for (const Unit& unit : kUnits) {
    if (ns < unit.nanoseconds && unit.nanoseconds != 1) continue;
    // Hundredths of the unit, rounded half up, in integers so that no
    // binary fraction tips a half the wrong way.
    const auto whole = ns / unit.nanoseconds;
    const auto rest = ns % unit.nanoseconds;
    const auto hundredths = whole * 100 + (rest * 200 + unit.nanoseconds) / (2 * unit.nanoseconds);
    return fmt::format("{}.{:02}{}", hundredths / 100, hundredths % 100, unit.name);
  }
  return "0.00ns";
}

}  // namespace core::state::document
