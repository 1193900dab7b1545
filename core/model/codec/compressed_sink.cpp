#include "core/model/codec/compressed_sink.hpp"

// The buffer-less compression calls are part of the library's advanced API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

namespace core::model::codec {

namespace {

IoError finished_error() { return {IoErrorKind::Other, "encoder is finished"}; }

IoError zstd_error(std::size_t code) { return {IoErrorKind::Other, ZSTD_getErrorName(code)}; }

constexpr std::size_t kFileBuffer = 64 * 1024;

}  // namespace

void ZstdSink::ContextDeleter::operator()(ZSTD_CCtx_s* context) const { ZSTD_freeCCtx(context); }

// Runs are whole blocks, so that every block but the last is full, and fit
// the ring evenly, so that a run never straddles its end. A run overwrites
// the oldest bytes of the ring; the compressor sees that its input lies where
// its older bytes were and stops matching against them (so any ring size
// would be correct; one of the window plus a run keeps the whole window
// within reach, like a one-shot compression).
static_assert(ZstdSink::kWindowCapacity % ZstdSink::kStep == 0);
static_assert(ZstdSink::kStep % ZSTD_BLOCKSIZE_MAX == 0);
static_assert(ZstdSink::kOutputCapacity >=
              ZSTD_COMPRESSBOUND(ZstdSink::kStep) + ZSTD_FRAMEHEADERSIZE_MAX + 3);  // 3: the empty closing block

ZstdSink::ZstdSink(ByteSink& downstream)
    : downstream_(&downstream),
      context_(ZSTD_createCCtx()),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindowCapacity)),
      output_(std::make_unique_for_overwrite<std::uint8_t[]>(kOutputCapacity)) {
  // Allocation failure of the context is out-of-memory, which ends the process.
  assert(context_ != nullptr);
  assert(kWindowCapacity >= (std::size_t{1} << ZSTD_getCParams(kCompressionLevel, 0, 0).windowLog) + kStep);
  // The compressor is fed from the ring without an input buffer of its own
  // (the buffer-less form): its streaming form copies every byte into a ring
  // of the window's size, which keeps its match finder on the slower path
  // that looks into two pieces of memory. Same parameters as the streaming
  // form at level 3 with an unknown size: no checksum, no content size.
  const std::size_t begun = ZSTD_compressBegin(context_.get(), kCompressionLevel);
  assert(!ZSTD_isError(begun));
  (void)begun;
}

ZstdSink::ZstdSink(ZstdSink&&) noexcept = default;
ZstdSink& ZstdSink::operator=(ZstdSink&&) noexcept = default;
ZstdSink::~ZstdSink() = default;

std::expected<void, IoError> ZstdSink::compress_waiting(bool last) {
  const std::uint8_t* run = window_.get() + done_;
  const std::size_t size = filled_ - done_;
  const std::size_t produced = last ? ZSTD_compressEnd(context_.get(), output_.get(), kOutputCapacity, run, size)
                                    : ZSTD_compressContinue(context_.get(), output_.get(), kOutputCapacity, run, size);
  done_ = filled_;
  if (ZSTD_isError(produced)) return std::unexpected(zstd_error(produced));
  if (produced == 0) return {};
  return downstream_->write({output_.get(), produced});
}

std::expected<void, IoError> ZstdSink::write(std::span<const std::uint8_t> bytes) {
  if (finished_) return std::unexpected(finished_error());
  while (!bytes.empty()) {
    if (filled_ == kWindowCapacity) filled_ = done_ = 0;
    // At most up to the end of the current run: runs start and end where
    // the ring's steps do.
    const std::size_t taken = std::min(kStep - filled_ % kStep, bytes.size());
    std::memcpy(window_.get() + filled_, bytes.data(), taken);
    filled_ += taken;
    bytes = bytes.subspan(taken);
    if (filled_ % kStep == 0) {
      if (auto compressed = compress_waiting(false); !compressed) return compressed;
    }
  }
  return {};
}

std::expected<void, IoError> ZstdSink::finish() {
  if (finished_) return {};
  finished_ = true;
  return compress_waiting(true);
}

std::expected<CompressedFileSink, IoError> CompressedFileSink::create(const filesys::PersistentFile& file) {
  // The compressor hands over the output of each 1 MiB run at once; all but
  // the smallest pieces (a run of near-constant bytes) pass the file sink's
  // buffer straight to the file, without a copy.
  auto sink = BufferedFileSink::create(file, kFileBuffer);
  if (!sink) return std::unexpected(sink.error());
  return CompressedFileSink(std::move(*sink));
}

CompressedFileSink::CompressedFileSink(BufferedFileSink file)
    : file_(std::make_unique<BufferedFileSink>(std::move(file))), compressor_(*file_) {}

std::expected<void, IoError> CompressedFileSink::write(std::span<const std::uint8_t> bytes) {
  return compressor_.write(bytes);
}

std::expected<void, IoError> CompressedFileSink::finish() {
  if (auto compressed = compressor_.finish(); !compressed) return compressed;
  return file_->finish();
}

}  // namespace core::model::codec
