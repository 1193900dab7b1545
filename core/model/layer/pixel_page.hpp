#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace core::model::layer {

/// One page of canvas pixels: a separately allocated block of at most 1 GiB.
/// Zero pages come from zero-filled allocations, so a new empty canvas costs
/// no writes. Copies are deep. Not synchronised: follows its canvas.
template <typename P>
class PixelPage {
  static_assert(std::is_trivially_copyable_v<P>);

 public:
  PixelPage() = default;

  /// A page of `count` pixels, every byte zero when `zeroed`, else
  /// unspecified. None when the memory cannot be had.
  static std::optional<PixelPage> allocate(std::size_t count, bool zeroed) {
    if (count == 0) return PixelPage();
    void* p = zeroed ? std::calloc(count, sizeof(P)) : std::malloc(count * sizeof(P));
    if (!p) return std::nullopt;
    return PixelPage(static_cast<P*>(p), count);
  }

  /// Takes over `count` pixels at `data`, memory from std::malloc or
  /// std::realloc (the page frees it).
  static PixelPage adopt(P* data, std::size_t count) { return PixelPage(count == 0 ? nullptr : data, count); }

  /// A deep copy. Throws `std::bad_alloc` when the memory cannot be had.
  PixelPage(const PixelPage& other) : size_(other.size_) {
    if (size_ == 0) return;
    data_ = static_cast<P*>(std::malloc(size_ * sizeof(P)));
    if (!data_) throw std::bad_alloc();
    std::memcpy(data_, other.data_, size_ * sizeof(P));
  }
  PixelPage& operator=(const PixelPage& other) {
    if (this != &other) {
      PixelPage copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  PixelPage(PixelPage&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PixelPage& operator=(PixelPage&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~PixelPage() { std::free(data_); }

  std::size_t size() const { return size_; }
  P* data() { return data_; }
  const P* data() const { return data_; }
  std::span<P> pixels() { return {data_, size_}; }
  std::span<const P> pixels() const { return {data_, size_}; }

 private:
  PixelPage(P* data, std::size_t size) : data_(data), size_(size) {}

  P* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace core::model::layer
