/*
 * Checks a cell that tracks its borrows at run time: many readers or one writer, release when the
 * borrow object dies, and the end of the program on a conflicting borrow_mut. The try forms report
 * a conflict by an empty result instead.
 */
#include "support/borrow_cell.hpp"

#include <gtest/gtest.h>

namespace support {
namespace {

TEST(BorrowCell, ReadersShareWriterExcludes) {
  BorrowCell<int> cell(7);
  {
    auto a = cell.try_borrow();
    auto b = cell.try_borrow();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(**a + **b, 14);
    EXPECT_FALSE(cell.try_borrow_mut()) << "a writer waits for every reader";
    EXPECT_TRUE(cell.is_borrowed());
    EXPECT_FALSE(cell.is_borrowed_mut());
  }
  {
    auto w = cell.try_borrow_mut();
    ASSERT_TRUE(w);
    **w = 9;
    EXPECT_FALSE(cell.try_borrow()) << "no reader while the writer holds it";
    EXPECT_FALSE(cell.try_borrow_mut()) << "one writer at a time";
    EXPECT_TRUE(cell.is_borrowed_mut());
  }
  EXPECT_FALSE(cell.is_borrowed()) << "dropping the borrows releases the cell";
  EXPECT_EQ(*cell.borrow(), 9);
}

TEST(BorrowCell, MovedBorrowReleasesOnce) {
  BorrowCell<int> cell(1);
  {
    auto first = cell.borrow_mut();
    // Both objects die at the end of this block, but only the moved-to one may release the cell.
    auto moved = std::move(first);
    *moved = 2;
  }
  EXPECT_FALSE(cell.is_borrowed());
  auto again = cell.try_borrow_mut();
  EXPECT_TRUE(again);
}

TEST(BorrowCellDeathTest, SecondExclusiveBorrowEndsTheProgram) {
  BorrowCell<int> cell(1);
  auto held = cell.borrow();
  // One reader is enough to make this fatal; the call dies in a child process, so the test itself
  // carries on.
  EXPECT_DEATH(cell.borrow_mut(), "already borrowed");
}

}  // namespace
}  // namespace support

namespace support {
namespace {

TEST(BorrowCell, CopiesCopyTheValueAndStartUnborrowed) {
  BorrowCell<int> cell(3);
  auto held = cell.try_borrow_mut();
  ASSERT_TRUE(held);
  **held = 4;
  // Copied while the writer is still held: the copy takes the 4 but not the borrow.
  BorrowCell<int> copy = cell;
  EXPECT_FALSE(copy.is_borrowed());
  EXPECT_EQ(*copy.borrow(), 4);
  EXPECT_EQ(copy, cell);
  held.reset();
  BorrowCell<int> moved = std::move(copy);
  EXPECT_EQ(*moved.borrow(), 4);
}

}  // namespace
}  // namespace support
