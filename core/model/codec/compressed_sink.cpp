#include "core/model/codec/compressed_sink.hpp"

#include <zstd.h>

#include <cassert>
#include <string>

namespace core::model::codec {

namespace {

IoError finished_error() { return {IoErrorKind::Other, "encoder is finished"}; }

IoError zstd_error(std::size_t code) { return {IoErrorKind::Other, ZSTD_getErrorName(code)}; }

}  // namespace

void ZstdSink::ContextDeleter::operator()(ZSTD_CCtx_s* context) const { ZSTD_freeCCtx(context); }

ZstdSink::ZstdSink(ByteSink& downstream) : downstream_(&downstream), context_(ZSTD_createCCtx()) {
  // Allocation failure of the context is out-of-memory, which ends the process.
  assert(context_ != nullptr);
  ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_compressionLevel, kCompressionLevel);
  ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_checksumFlag, 0);
  ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_contentSizeFlag, 0);
  output_.reserve(kOutputCapacity);
}

ZstdSink::ZstdSink(ZstdSink&&) noexcept = default;
ZstdSink& ZstdSink::operator=(ZstdSink&&) noexcept = default;
ZstdSink::~ZstdSink() = default;

std::expected<void, IoError> ZstdSink::flush_output() {
  if (output_.empty()) return {};
  auto written = downstream_->write(output_);
  output_.clear();
  return written;
}

std::expected<void, IoError> ZstdSink::write(std::span<const std::uint8_t> bytes) {
  if (finished_) return std::unexpected(finished_error());
  if (auto flushed = flush_output(); !flushed) return flushed;
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  while (in.pos < in.size) {
    std::size_t used = output_.size();
    output_.resize(kOutputCapacity);
    ZSTD_outBuffer out{output_.data(), output_.size(), used};
    std::size_t code = ZSTD_compressStream2(context_.get(), &out, &in, ZSTD_e_continue);
    output_.resize(out.pos);
    if (ZSTD_isError(code)) return std::unexpected(zstd_error(code));
    if (output_.size() == kOutputCapacity) {
      if (auto flushed = flush_output(); !flushed) return flushed;
    }
  }
  return {};
}

std::expected<void, IoError> ZstdSink::finish() {
  if (finished_) return {};
  finished_ = true;
  ZSTD_inBuffer in{nullptr, 0, 0};
  for (;;) {
    std::size_t used = output_.size();
    output_.resize(kOutputCapacity);
    ZSTD_outBuffer out{output_.data(), output_.size(), used};
    std::size_t remaining = ZSTD_compressStream2(context_.get(), &out, &in, ZSTD_e_end);
    output_.resize(out.pos);
    if (ZSTD_isError(remaining)) return std::unexpected(zstd_error(remaining));
    if (remaining == 0 || output_.size() == kOutputCapacity) {
      if (auto flushed = flush_output(); !flushed) return flushed;
    }
    if (remaining == 0) return {};
  }
}

std::expected<CompressedFileSink, IoError> CompressedFileSink::create(const filesys::PersistentFile& file) {
  // The compressor hands over whole 32 KiB runs, which pass the file sink's
  // buffer of the same size straight to the file.
  auto sink = BufferedFileSink::create(file, ZstdSink::kOutputCapacity);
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
