#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "filesys/persistent_file.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/message.hpp"

namespace application::command {

/// A document request. Tags 0, 4 and 6 carry a payload (a flag, true for a
/// file in the file system, and a shared, immutable path); every other tag
/// carries nothing. Tag meanings: 0 open the carried file, 1 new document,
/// 2 save, 3 save as a new version, 4 save as the carried file, then the
/// answers of the document dialogs: 5 save to the document's file, 6 save to
/// the carried file chosen then, 7 go on without saving (or overwrite),
/// 8 cancel; 9 the window's close request. Copies share the path.
/// Main thread (posted through the message queue).
class DocumentCommand final : public toolkit::core::Message {
 public:
  static constexpr std::uint64_t kOpen = 0;
  static constexpr std::uint64_t kNew = 1;
  static constexpr std::uint64_t kSave = 2;
  static constexpr std::uint64_t kSaveVersion = 3;
  static constexpr std::uint64_t kSaveAs = 4;
  static constexpr std::uint64_t kConfirmSave = 5;
  static constexpr std::uint64_t kSaveToChosen = 6;
  static constexpr std::uint64_t kProceed = 7;
  static constexpr std::uint64_t kCancel = 8;
  static constexpr std::uint64_t kCloseRequest = 9;

  /// True for the tags that carry a flag and a path (0, 4, 6).
  static constexpr bool carries_payload(std::uint64_t tag) { return tag == 0 || tag == 4 || tag == 6; }

  /// A command with `tag`; a payload given for a tag without one is dropped.
  DocumentCommand(std::uint64_t tag, bool flag = false, filesys::SharedPath path = nullptr);

  /// Open the document at `path` (tag 0).
  static DocumentCommand open(filesys::SharedPath path, bool flag = false) {
    return DocumentCommand(kOpen, flag, std::move(path));
  }

  /// A command of `tag` (0, 4 or 6) carrying `file`: the flag tells whether
  /// it is a file-system file.
  static DocumentCommand carrying(std::uint64_t tag, const filesys::PersistentFile& file) {
    return DocumentCommand(tag, file.is_file_system(), file.shared_path());
  }

  std::uint64_t tag() const { return tag_; }
  /// The payload's flag; false for tags without a payload.
  bool flag() const { return flag_; }
  /// The payload's path; null for tags without a payload.
  const filesys::SharedPath& path() const { return path_; }
  /// The carried file (a file-system file when the flag is set, else an
  /// embedded one); none for tags without a payload.
  std::optional<filesys::PersistentFile> file() const;

  /// A boxed copy: the tag, and for tags 0, 4 and 6 the flag and a share of
  /// the same path (its reference count rises).
  std::unique_ptr<toolkit::core::Message> clone_box() const override;

 private:
  std::uint64_t tag_;
  bool flag_ = false;
  filesys::SharedPath path_;
};

/// The save dialog of the document commands, with no suggested name,
/// required extension or start folder: the chosen file comes back as the
/// document command `tag` carrying it (4 save as, from "Save As" and from a
/// save of a document that has no file yet; 6 save to the chosen file, from
/// the unsaved-document dialog); a cancelled dialog sends nothing. `tag` is
/// 4 or 6. Main thread.
toolkit::core::SaveFileRequest document_save_dialog(std::uint64_t tag);

/// An undo request: `Undo` and `Redo` step `count` times; `Clear` drops the
/// whole undo and redo history (its count is ignored). Main thread.
class HistoryCommand final : public toolkit::core::Message {
 public:
  enum class Kind : std::uint64_t { Undo = 0, Redo = 1, Clear = 2 };

  HistoryCommand(Kind kind, std::uint64_t count) : kind_(kind), count_(count) {}
  static HistoryCommand undo(std::uint64_t count) { return {Kind::Undo, count}; }
  static HistoryCommand redo(std::uint64_t count) { return {Kind::Redo, count}; }
  static HistoryCommand clear() { return {Kind::Clear, 0}; }

  Kind kind() const { return kind_; }
  std::uint64_t count() const { return count_; }

  /// A boxed copy with the same kind and count.
  std::unique_ptr<toolkit::core::Message> clone_box() const override;

  friend bool operator==(const HistoryCommand& a, const HistoryCommand& b) {
    return a.kind_ == b.kind_ && a.count_ == b.count_;
  }

 private:
  Kind kind_;
  std::uint64_t count_;
};

}  // namespace application::command
