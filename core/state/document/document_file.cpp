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

// Bytes in memory as the file layer's source of a buffered reader.
class MemoryBytes final : public filesys::ByteSource {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::expected<std::size_t, filesys::IoError> read_some(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min(out.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, out.begin());
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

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

std::expected<core::model::Model, FileError> read_document_from(std::unique_ptr<filesys::BufferedReader> reader) {
  codec::BufferedFileSource source(std::move(reader));
  auto first = source.peek();
  if (!first) return std::unexpected(FileError::Kind::FileCorrupted);
  if (first->empty()) return std::unexpected(FileError::Kind::FileNotFound);
  auto stream = codec::DocumentStream::create(std::move(source));
  if (!stream) {
    return std::unexpected(stream.error().kind == codec::DocumentStreamFailure::Kind::FillFailed
                               ? FileError::Kind::FileCorrupted
                               : FileError::Kind::CompressionError);
  }
  auto document = core::model::document::read_document(stream->decoder());
  if (!document) return std::unexpected(FileError::Kind::DeserializationError);
  return std::move(document->model);
}

std::expected<core::model::Model, FileError> read_document_from(std::span<const std::uint8_t> bytes) {
  return read_document_from(std::make_unique<filesys::BufferedReader>(std::make_unique<MemoryBytes>(bytes),
                                                                      codec::BufferedFileSource::kDocumentCapacity));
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
  // A file that cannot be opened reads as no bytes at all.
  std::unique_ptr<filesys::BufferedReader> reader;
  if (file.is_file_system()) {
    if (auto opened = file.reader(codec::BufferedFileSource::kDocumentCapacity)) reader = std::move(*opened);
  }
  if (!reader) reader = filesys::BufferedReader::make_empty();
  auto model = read_document_from(std::move(reader));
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
