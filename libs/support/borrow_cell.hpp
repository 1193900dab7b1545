#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace support {

/// A value shared within one thread whose readers and writer are counted at
/// run time: any number of shared borrows, or one exclusive borrow, at a
/// time. Both kinds of borrow are taken through shared access, so a record
/// reached only as `const` (a document being written, the interface reading
/// the model) can still hold a changeable value. Holders that may meet a busy cell ask with `try_borrow` or
/// `try_borrow_mut` and give up; `borrow` and `borrow_mut` treat a busy cell
/// as a broken invariant and end the program.
///
/// Typically held by `std::shared_ptr` so that several owners on the main
/// thread (the core state, a settings page being built) reach one record.
/// Not synchronised: one thread only.
template <class T>
class BorrowCell {
 public:
  /// A shared borrow; releases it when dropped.
  class Ref {
   public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    Ref& operator=(Ref&&) = delete;
    ~Ref() {
      if (cell_) --cell_->readers_;
    }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    friend class BorrowCell;
    explicit Ref(const BorrowCell* cell) : cell_(cell) { ++cell_->readers_; }
    const BorrowCell* cell_;
  };

  /// The exclusive borrow; releases it when dropped.
  class RefMut {
   public:
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    RefMut(RefMut&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    RefMut& operator=(RefMut&&) = delete;
    ~RefMut() {
      if (cell_) cell_->writer_ = false;
    }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    friend class BorrowCell;
    explicit RefMut(const BorrowCell* cell) : cell_(cell) { cell_->writer_ = true; }
    const BorrowCell* cell_;
  };

  BorrowCell() = default;
  explicit BorrowCell(T value) : value_(std::move(value)) {}
  /// A copy copies the value and starts unborrowed (records that hold a cell,
  /// such as a document's domains, are copied for undo snapshots).
  BorrowCell(const BorrowCell& other) : value_(other.value_) {}
  BorrowCell& operator=(const BorrowCell& other) {
    if (this != &other) value_ = other.value_;
    return *this;
  }
  /// A move moves the value (tracked values inside keep their stamps); the
  /// borrow counts stay with each cell.
  BorrowCell(BorrowCell&& other) noexcept : value_(std::move(other.value_)) {}
  BorrowCell& operator=(BorrowCell&& other) noexcept {
    if (this != &other) value_ = std::move(other.value_);
    return *this;
  }

  /// A shared borrow, or nothing while the cell is borrowed exclusively.
  std::optional<Ref> try_borrow() const {
    if (writer_) return std::nullopt;
    return Ref(this);
  }
  /// The exclusive borrow, or nothing while any borrow is held.
  std::optional<RefMut> try_borrow_mut() const {
    if (writer_ || readers_ != 0) return std::nullopt;
    return RefMut(this);
  }
  /// A shared borrow; a cell borrowed exclusively ends the program
  /// ("already mutably borrowed").
  Ref borrow() const {
    if (writer_) fail("already mutably borrowed");
    return Ref(this);
  }
  /// The exclusive borrow; a cell borrowed in any way ends the program
  /// ("already borrowed").
  RefMut borrow_mut() const {
    if (writer_ || readers_ != 0) fail("already borrowed");
    return RefMut(this);
  }

  /// True while the exclusive borrow is held.
  bool is_borrowed_mut() const { return writer_; }
  /// True while any borrow is held.
  bool is_borrowed() const { return writer_ || readers_ != 0; }

  /// Compares the values; borrows do not count.
  friend bool operator==(const BorrowCell& a, const BorrowCell& b) { return a.value_ == b.value_; }

 private:
  [[noreturn]] static void fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
  }

  mutable T value_{};
  mutable std::uint32_t readers_ = 0;
  mutable bool writer_ = false;
};

}  // namespace support
