#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace core::model {

/// A value that may be changed through shared access, one borrow at a time:
/// any number of readers, or one writer. A record holds such a cell where the
/// interface reads a value while the editor may change it (a domain's paint
/// colours). A borrow that conflicts is refused, never waited for: the
/// document writer answers a refused read with "already mutably borrowed".
/// Not synchronised: the main thread only.
template <typename T>
class BorrowCell {
 public:
  /// A shared borrow: reads the value; the cell refuses writers while it lives.
  class Ref {
   public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    ~Ref() {
      if (cell_) --cell_->state_;
    }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    friend class BorrowCell;
    explicit Ref(const BorrowCell* cell) : cell_(cell) { ++cell_->state_; }
    const BorrowCell* cell_;
  };

  /// The exclusive borrow: changes the value; the cell refuses every other
  /// borrow while it lives.
  class RefMut {
   public:
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    RefMut(RefMut&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    ~RefMut() {
      if (cell_) cell_->state_ = 0;
    }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    friend class BorrowCell;
    explicit RefMut(const BorrowCell* cell) : cell_(cell) { cell_->state_ = -1; }
    const BorrowCell* cell_;
  };

  BorrowCell() = default;
  explicit BorrowCell(T value) : value_(std::move(value)) {}
  /// A copy copies the value (the copy starts unborrowed).
  BorrowCell(const BorrowCell& other) : value_(other.value_) {}
  BorrowCell& operator=(const BorrowCell& other) {
    if (this != &other) value_ = other.value_;
    return *this;
  }
  /// A move moves the value (tracked values keep their stamps).
  BorrowCell(BorrowCell&& other) noexcept : value_(std::move(other.value_)) {}
  BorrowCell& operator=(BorrowCell&& other) noexcept {
    if (this != &other) value_ = std::move(other.value_);
    return *this;
  }

  /// A shared borrow, or none while the value is borrowed for writing.
  std::optional<Ref> try_borrow() const {
    if (state_ < 0) return std::nullopt;
    return Ref(this);
  }
  /// The exclusive borrow, or none while any borrow lives.
  std::optional<RefMut> try_borrow_mut() const {
    if (state_ != 0) return std::nullopt;
    return RefMut(this);
  }
  /// Whether a writer holds the value now.
  bool is_mutably_borrowed() const { return state_ < 0; }

  /// Compares the values (borrow states do not count).
  friend bool operator==(const BorrowCell& a, const BorrowCell& b) { return a.value_ == b.value_; }

 private:
  mutable T value_{};
  // 0 free, n > 0 shared borrows, -1 borrowed for writing.
  mutable std::int32_t state_ = 0;
};

}  // namespace core::model
