#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/state/history/history_recorder.hpp"

namespace core::state::history {

/// The undo history of the core state: an undo list and a redo list of
/// recorders, oldest first, and a step limit for pushes. Dropping the
/// history drops every step (undo list first), deleting their folders.
/// Main thread.
class History {
 public:
  static constexpr std::size_t kDefaultStepLimit = 100;

  explicit History(std::size_t step_limit = kDefaultStepLimit) : step_limit_(step_limit) {}
  ~History() { clear(); }
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  /// Records a new step: measures its folder (a failure leaves the size 0),
  /// drops the oldest step while the undo list holds the step limit or more,
  /// appends the step and drops every redo step, first to last. A null
  /// recorder is ignored.
  void push(std::unique_ptr<HistoryRecorder> recorder);

  /// Undoes up to `steps` steps, fewer when the undo list runs out. Each
  /// takes the newest undo step, restores it under a fresh entry with its
  /// label ("Unknown Step" without an entry), measures the inverse step and
  /// moves it to the redo list, dropping the undone step. Errors: when the
  /// inverse step's folder cannot be measured (its snapshot never got a
  /// folder), both steps are dropped, the remaining steps are not undone and
  /// the measuring error is returned; the caller reports it with
  /// `history_message_error`.
  std::expected<void, FileError> undo(std::uint64_t steps, HistoryTarget& target);
  /// The mirror image of `undo`, from the redo list to the undo list. Redo
  /// and undo move steps one for one; the step limit applies only to pushes.
  std::expected<void, FileError> redo(std::uint64_t steps, HistoryTarget& target);

  /// Drops every step: the undo list, then the redo list, each in order.
  /// The saved point stays reachable only when the model is at it now.
  void clear();

  // ---- the saved point: where the model equals the document's file -------
  // The position of the model is the length of the undo list; undo and redo
  // move it one step at a time. The saved point is a position, and is lost
  // when the steps that lead back to it are.

  /// Marks the model as it is now as the one in the document's file (after
  /// a save, or when a document was opened or created). A new history is
  /// at its saved point.
  void mark_saved();
  /// True while the model is at the saved point: nothing was recorded since,
  /// or every step since was undone again (or every undone one redone).
  bool is_at_saved_point() const { return saved_ == undo_.size(); }
  /// The model changed without a step (its snapshot could not be written):
  /// no undo or redo leads back to the saved point any more.
  void lose_saved_point() { saved_.reset(); }

  using Steps = std::deque<std::unique_ptr<HistoryRecorder>>;
  /// The steps that undo would take, oldest first.
  const Steps& undo_steps() const { return undo_; }
  /// The steps that redo would take, oldest first.
  const Steps& redo_steps() const { return redo_; }
  std::size_t step_limit() const { return step_limit_; }

 private:
  std::expected<void, FileError> step(Steps& from, Steps& to, std::uint64_t steps, HistoryTarget& target);

  Steps undo_;
  Steps redo_;
  std::size_t step_limit_;
  // The undo list's length at the saved point; none once no undo or redo
  // can lead back to it.
  std::optional<std::size_t> saved_ = 0;
};

/// The diagnostic line of a failed undo or redo step: "History message
/// error: " and the error's name ("History message error: FileWriteFailed").
std::string history_message_error(const FileError& error);

}  // namespace core::state::history
