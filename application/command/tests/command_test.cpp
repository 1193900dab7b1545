/*
 * Checks that document and history commands survive boxing and copying with their type, tag and
 * payload intact, and that the save dialog's callback answers with the right command. The tests
 * read boxed messages back through message_cast, and use path addresses and reference counts to
 * tell a shared path from a duplicated one.
 */
#include "application/command/document_command.hpp"

#include <gtest/gtest.h>

namespace application::command {
namespace {
using toolkit::core::Message;
using toolkit::core::message_cast;

TEST(DocumentCommand, CloneTable) {
  struct Row {
    std::uint64_t tag;
    bool payload;
  };
  // Every row passes a flag and a path, so the rows marked false show that the constructor drops
  // both.
  const Row rows[] = {{0, true}, {1, false}, {2, false}, {3, false},
                      {4, true}, {5, false}, {6, true},  {9, false}};
  for (const auto& r : rows) {
    // A fresh path per row starts the reference count at one. For tag 4 the command raises it to
    // two and the clone to three; for tag 1 it is back to one once the constructor returns.
    auto path = filesys::make_shared_path("/docs/a.qdx");
    const DocumentCommand cmd(r.tag, true, path);
    EXPECT_EQ(cmd.flag(), r.payload) << r.tag;
    EXPECT_EQ(cmd.path() != nullptr, r.payload) << r.tag;
    std::unique_ptr<Message> copy = cmd.clone_box();
    const auto* as_doc = message_cast<DocumentCommand>(*copy);
    ASSERT_NE(as_doc, nullptr) << r.tag;
    EXPECT_EQ(message_cast<HistoryCommand>(*copy), nullptr) << "type identity is exact";
    EXPECT_EQ(as_doc->tag(), r.tag);
    EXPECT_EQ(as_doc->flag(), r.payload);
    if (r.payload) {
      EXPECT_EQ(as_doc->path().get(), path.get()) << "the copy shares the path";
      EXPECT_EQ(path.use_count(), 3);  // ours, the command's, the copy's
    } else {
      EXPECT_EQ(as_doc->path(), nullptr);
      EXPECT_EQ(path.use_count(), 1) << "no payload kept";
    }
  }
}

TEST(DocumentCommand, CopyOutlivesTheOriginal) {
  std::unique_ptr<Message> copy;
  {
    auto original = std::make_unique<DocumentCommand>(
        DocumentCommand::open(filesys::make_shared_path("/docs/b.qdx")));
    // The original is destroyed at the end of this block, so the copy has to hold its own share of
    // the path.
    copy = original->clone_box();
  }
  const auto* cmd = message_cast<DocumentCommand>(*copy);
  ASSERT_NE(cmd, nullptr);
  ASSERT_NE(cmd->path(), nullptr);
  EXPECT_EQ(cmd->path()->native(), "/docs/b.qdx");
  // The local path was moved into the command, so after the original's share is gone the copy's is
  // the last.
  EXPECT_EQ(cmd->path().use_count(), 1);
}

// The save dialog asks with nothing suggested and answers with the command
// it was made for, carrying the chosen file; a cancel answers nothing.
TEST(DocumentCommand, TheSaveDialogAnswersWithItsCommand) {
  for (const std::uint64_t tag : {DocumentCommand::kSaveAs, DocumentCommand::kSaveToChosen}) {
    const toolkit::core::SaveFileRequest request = document_save_dialog(tag);
    EXPECT_EQ(request.default_name, "");
    EXPECT_FALSE(request.required_extension.has_value());
    EXPECT_FALSE(request.start_folder.has_value());
    // The callback is a shared pointer to a function object, so both the pointer and the function
    // inside must be set before it is called.
    ASSERT_TRUE(request.callback && *request.callback);
    EXPECT_TRUE((*request.callback)({}).empty()) << "cancelled";
    // Two paths go in and one command comes out, carrying the first path.
    const auto answer = (*request.callback)({"/docs/cat", "/docs/other"});
    ASSERT_EQ(answer.size(), 1u);
    const auto* cmd = message_cast<DocumentCommand>(*answer[0]);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->tag(), tag);
    EXPECT_EQ(cmd->file(), filesys::PersistentFile::file_system(std::filesystem::path("/docs/cat")));
  }
}

TEST(DocumentCommand, CarriedFileKeepsItsKind) {
  const auto disk = filesys::PersistentFile::file_system(std::filesystem::path("/docs/c.qdx"));
  const auto shipped = filesys::PersistentFile::embedded("demo/d.qdx");
  const DocumentCommand save_as = DocumentCommand::carrying(DocumentCommand::kSaveAs, disk);
  const DocumentCommand chosen = DocumentCommand::carrying(DocumentCommand::kSaveToChosen, shipped);
  EXPECT_EQ(save_as.file(), disk);
  EXPECT_EQ(chosen.file(), shipped);
  EXPECT_EQ(save_as.path().get(), disk.shared_path().get()) << "the path is shared, not copied";
  // Tag 8 has no payload, so file() finds a null path and returns nothing.
  EXPECT_EQ(DocumentCommand(DocumentCommand::kCancel).file(), std::nullopt);
}

TEST(HistoryCommand, KindsAndClone) {
  struct Row {
    HistoryCommand cmd;
    std::uint64_t tag;
    std::uint64_t count;
  };
  // The numbers in the second column pin the values of the enum, which are compared after a cast.
  const Row rows[] = {{HistoryCommand::undo(3), 0, 3},
                      {HistoryCommand::redo(1), 1, 1},
                      {HistoryCommand::clear(), 2, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(static_cast<std::uint64_t>(r.cmd.kind()), r.tag);
    EXPECT_EQ(r.cmd.count(), r.count);
    auto copy = r.cmd.clone_box();
    const auto* h = message_cast<HistoryCommand>(*copy);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*h, r.cmd);
    EXPECT_EQ(message_cast<DocumentCommand>(*copy), nullptr);
  }
}

}  // namespace
}  // namespace application::command
