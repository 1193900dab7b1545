/*
 * Carries out platform requests one at a time and turns their outcomes into messages on the
 * application's queue. For the three dialog requests, `chosen_or_reported` first reduces a dialog
 * that could not be shown to a cancelled one, then `deliver` passes the result to the request's
 * callback and posts what it returns. Sharing a file reads the source before asking for a folder,
 * so an unreadable source opens no dialog.
 */
#include "toolkit/core/platform_requests.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "toolkit/core/message_queue.hpp"
#include "toolkit/core/platform.hpp"

namespace toolkit::core {

namespace {

void print_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The choice of a dialog that was shown; a dialog that could not be shown
// counts as cancelled, and the user is told why nothing opened.
template <class T>
T chosen_or_reported(DialogAnswer<T> answer, const std::shared_ptr<MessageQueue>& queue) {
  if (answer) return std::move(*answer);
  print_error("File dialog: " + answer.error().reason);
  // Printing comes first because this move may leave the reason empty.
  if (queue) queue->post(std::make_unique<FileDialogUnavailable>(std::move(answer.error().reason)));
  return T{};
}

void share_file(const ShareFileRequest& r, Platform& platform, const std::shared_ptr<MessageQueue>& queue) {
  std::vector<char> bytes;
  {
    std::ifstream in(r.file, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) bytes.clear();
  }
  // An empty file ends here too: it yields no bytes, just as a failed open does, and gets the same
  // report.
  if (bytes.empty()) {
    print_error("File share: could not read file data");
    return;
  }
  const auto name = r.file.filename();
  if (name.empty()) {
    print_error("File share: file has no name");
    return;
  }
  const auto folder = chosen_or_reported(platform.pick_folder(PickFolderDialog{"Save file to...", std::nullopt}), queue);
  if (!folder) return;
  std::filesystem::path target = *folder / name;
  // With an error code, a failed lookup answers false instead of throwing, and the write below
  // then reports any real problem.
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    // A name already taken in the folder leads to a second dialog; cancelling that one leaves the
    // existing file untouched.
    auto chosen = chosen_or_reported(platform.save_file(SaveFileDialog{"Save as...", name.string(), *folder}), queue);
    if (!chosen) return;
    target = *chosen;
  }
  // Cleared so that a leftover code from an earlier call isn't reported as the cause; when the
  // failure sets none, EIO is used.
  errno = 0;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late write error such as a full disk reaches the stream
  // state before the test below.
  if (out) out.close();
  if (!out) {
    const int err = errno != 0 ? errno : EIO;
    print_error("File share: failed to write file: " + std::generic_category().message(err));
  }
}

}  // namespace

std::filesystem::path force_extension(std::filesystem::path chosen, const std::string& extension) {
  const std::string wanted = "." + extension;
  const std::string name = chosen.filename().string();
  // The comparison is case-sensitive: for "png", "a.png" is kept, while "a.PNG", "a.jpg" and "a"
  // all become "a.png".
  if (name.size() >= wanted.size() && name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0)
    return chosen;
  chosen.replace_extension(wanted);
  return chosen;
}

void process_platform_requests(std::vector<PlatformRequest> requests, Platform& platform,
                               const std::shared_ptr<MessageQueue>& queue) {
  // Without a queue the callback still runs, but its messages are discarded.
  auto deliver = [&](const DialogCallback& cb, const DialogResult& result) {
    if (!cb || !*cb) return;
    MessageList out = (*cb)(result);
    if (queue) queue->post(std::move(out));
  };
  for (auto& request : requests) {
    if (auto* r = std::get_if<PickFilesRequest>(&request)) {
      // The dialog runs while the arguments are evaluated, so a notice that it was unavailable is
      // posted ahead of the callback's own messages.
      deliver(r->callback,
              chosen_or_reported(platform.pick_files(PickFilesDialog{r->extensions, r->start_folder, r->multiple}), queue));
    } else if (auto* r = std::get_if<SaveFileRequest>(&request)) {
      auto chosen = chosen_or_reported(platform.save_file(SaveFileDialog{"", r->default_name, r->start_folder}), queue);
      // Stays empty on cancel, and the callback is still called with it.
      DialogResult result;
      if (chosen) result.push_back(r->required_extension ? force_extension(*chosen, *r->required_extension) : *chosen);
      deliver(r->callback, result);
    } else if (auto* r = std::get_if<PickFolderRequest>(&request)) {
      auto chosen = chosen_or_reported(platform.pick_folder(PickFolderDialog{"", r->start_folder}), queue);
      DialogResult result;
      if (chosen) result.push_back(*chosen);
      deliver(r->callback, result);
    } else if (auto* r = std::get_if<ShareFileRequest>(&request)) {
      share_file(*r, platform, queue);
    } else if (auto* r = std::get_if<OpenUrlRequest>(&request)) {
      platform.open_url(r->url);
    } else if (auto* r = std::get_if<CustomRequest>(&request)) {
      if (r->callback && *r->callback) {
        MessageList out = (*r->callback)(platform, r->record.get());
        if (queue) queue->post(std::move(out));
      }
    }
    // A text pair request does nothing on this platform.
  }
}

}  // namespace toolkit::core
