/*
 * Follows an EventResponse from submit to the message queue, the platform and the list of pending
 * layer requests. The fixture supplies a fake platform with prepared dialog answers, and contexts
 * that point at its own queue, layout and request list. Other tests hold the queue's lock from one
 * side and post from the other, to show that messages wait in a backlog in order. The rest cover
 * file dialogs and sharing, including cancelled, failing and unavailable ones, and the cloning of
 * responses.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <thread>

#include "app_fixture.hpp"
#include "filesys/testing/temp_tree.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/core/message_queue.hpp"
#include "toolkit/core/platform_requests.hpp"

namespace toolkit::core {
namespace {

using namespace testing;

// Flattens the list into comparable strings. A message for a node appears as "node:" and the name
// of its payload, which has to be a Named; other message types are left out.
std::vector<std::string> names(const MessageList& list) {
  std::vector<std::string> out;
  for (const auto& m : list) {
    if (auto* n = message_cast<Named>(*m)) out.push_back(n->name);
    else if (auto* nm = message_cast<NodeMessage>(*m)) out.push_back("node:" + message_cast<Named>(*nm->payload)->name);
  }
  return out;
}

// The callback answers with one message that carries the prefix and the first path's file name, or
// "cancel" for an empty result. This makes the dialog's outcome visible in the queue.
DialogCallback callback_naming(std::string prefix) {
  return std::make_shared<std::function<MessageList(const DialogResult&)>>([prefix](const DialogResult& r) {
    MessageList out;
    out.push_back(std::make_unique<Named>(prefix + (r.empty() ? "cancel" : r[0].filename().string())));
    return out;
  });
}

struct SubmitTest : ::testing::Test {
  FakePlatform platform;
  std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
  std::vector<LayerRequest> pending;
  NodeLayout layout;
  // Each context borrows the fixture's layout, platform and pending list, so what a test sets
  // there before submit is what submit sees. Only the queue is shared by ownership.
  EventContext ctx() {
    EventContext c;
    c.address = NodeAddress{77, {}};
    c.layout = &layout;
    c.platform = &platform;
    c.queue = queue;
    c.pending_layer_requests = &pending;
    return c;
  }
};

TEST_F(SubmitTest, DialogsRunFirstThenMessagesThenLayerRequests) {
  // Answers are prepared before submit, because the fake dialog is answered during the call.
  platform.answer_save_file(std::filesystem::path("/tmp/out/picture.png"));
  EventResponse r = EventResponse::message(std::make_unique<Named>("own"));
  r.node_messages.emplace_back(NodeAddress{3, {}}, std::make_unique<Named>("to-node"));
  // The required extension replaces the .png of the prepared answer before the callback runs,
  // hence "picture.qdx" below.
  r.platform_requests.emplace_back(SaveFileRequest{"doc", std::string("qdx"), std::nullopt, callback_naming("saved:")});
  // Names no layer itself; submit fills in the layer of the context's address, 77.
  r.layer_requests.push_back(LayerRequest::close());
  r.layer_requests.push_back(LayerRequest::open(std::make_unique<Layer>("popup", nullptr)));
  // The open request takes its origin rectangle from this layout, so it has to be set before
  // submitting.
  layout.absolute = {px(5), px(6)};
  layout.size = {px(7), px(8)};
  ctx().submit(std::move(r));
  EXPECT_EQ(names(queue->items), (std::vector<std::string>{"saved:picture.qdx", "own", "node:to-node"}));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].target_layer, std::optional<std::uint64_t>(77));
  ASSERT_TRUE(pending[1].origin);
  EXPECT_EQ(pending[1].origin->x, px(5));
  EXPECT_EQ(pending[1].origin->height, px(8));
}

TEST(SaveExtension, RequiredExtensionReplacesAnotherOne) {
  struct Row { const char* in; const char* out; };
  const Row rows[] = {{"a/picture.png", "a/picture.qdx"}, {"a/doc.qdx", "a/doc.qdx"}, {"a/noext", "a/noext.qdx"}};
  for (const auto& r : rows) EXPECT_EQ(force_extension(r.in, "qdx"), std::filesystem::path(r.out)) << r.in;
}

// A reader on another thread keeps submit from getting the queue, so the first two messages must
// be set aside and come out ahead of the third.
TEST_F(SubmitTest, BusyQueueKeepsMessagesForTheNextTake) {
  std::latch held(1), release(1);
  std::thread other([&] {
    std::shared_lock lock(queue->mutex);
    held.count_down();
    release.wait();
  });
  // Waits until the other thread really has the lock; otherwise the first message could go
  // straight into the queue and the test would show nothing.
  held.wait();
  ctx().submit(EventResponse::message(std::make_unique<Named>("first")));
  ctx().submit(EventResponse::message(std::make_unique<Named>("second")));
  // Taking needs the queue to itself, so it gives up while the reader is there rather than
  // waiting.
  EXPECT_FALSE(queue->try_take([](MessageList&) {}));
  release.count_down();
  // After the join the lock is certainly free, so the third message and the take below meet no
  // contention.
  other.join();
  ctx().submit(EventResponse::message(std::make_unique<Named>("third")));
  auto taken = queue->try_take([](MessageList&) {});
  ASSERT_TRUE(taken);
  EXPECT_EQ(names(*taken), (std::vector<std::string>{"first", "second", "third"}));
}

// Service threads post while the frame holds the queue: every message lands in
// the backlog, none is lost, and each thread's messages keep their order.
TEST(MessageQueueThreads, PostsFromManyThreadsWhileTheQueueIsHeldAllArrive) {
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  MessageQueue queue;
  {
    // Held by this thread across the joins below, so a post that waited for the lock would hang
    // the test.
    std::unique_lock held(queue.mutex);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop changes it while earlier threads
      // are running.
      threads.emplace_back([&, t] {
        // Lines the threads up so that their posts overlap instead of running one after another.
        start.arrive_and_wait();
        for (int i = 0; i < kEach; ++i) queue.post(box_message(std::make_pair(t, i)));
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(queue.backlog_size(), static_cast<std::size_t>(kThreads * kEach));
  }
  // Posted now, after the backlog: still behind it.
  queue.post(box_message(std::make_pair(kThreads, 0)));
  auto taken = queue.try_take([](MessageList&) {});
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), static_cast<std::size_t>(kThreads * kEach + 1));
  using Entry = std::pair<int, int>;  // thread, running number
  // One slot more than there are threads, for the message posted by the test itself.
  std::vector<int> next(kThreads + 1, 0);
  for (const auto& m : *taken) {
    const auto* v = message_value<Entry>(*m);
    ASSERT_NE(v, nullptr);
    // Each sender's numbers must come as 0, 1, 2 and so on. Together with the total of 8 * 2000 +
    // 1 = 16001 this rules out losses, duplicates and reordering within a thread.
    EXPECT_EQ(v->second, next[v->first]++) << "thread " << v->first;
  }
  EXPECT_EQ(message_value<Entry>(*taken->back())->first, kThreads);
}

TEST_F(SubmitTest, ShareFileAsksAgainOnlyWhenTheNameExists) {
  const filesys::testing::TempTree dir;
  std::filesystem::create_directories(dir / "dest");
  {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(dir / "doc.qdx") << "payload";
  }
  platform.answer_pick_folder(dir / "dest");
  std::vector<PlatformRequest> one;
  one.emplace_back(ShareFileRequest{dir / "doc.qdx"});
  process_platform_requests(std::move(one), platform, queue);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"folder:Save file to..."}));
  EXPECT_TRUE(std::filesystem::exists(dir / "dest" / "doc.qdx"));

  // In the second round doc.qdx is already in the folder, so a save dialog follows the folder
  // dialog and its answer decides the new name.
  platform.log.clear();
  platform.answer_pick_folder(dir / "dest");
  platform.answer_save_file(dir / "dest" / "copy.qdx");
  // The vector was moved from, so it is cleared to a known state before being filled again.
  one.clear();
  one.emplace_back(ShareFileRequest{dir / "doc.qdx"});
  process_platform_requests(std::move(one), platform, queue);
  EXPECT_EQ(platform.log, (std::vector<std::string>{"folder:Save file to...", "save:Save as...:doc.qdx"}));
  std::ifstream in(dir / "dest" / "copy.qdx");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "payload");

  // A write that fails is reported on standard error.
  std::filesystem::create_directories(dir / "dest" / "taken");
  platform.answer_pick_folder(dir / "dest");
  platform.answer_save_file(dir / "dest" / "taken");
  one.clear();
  one.emplace_back(ShareFileRequest{dir / "doc.qdx"});
  ::testing::internal::CaptureStderr();
  process_platform_requests(std::move(one), platform, queue);
  // Finding the text at position 0 means the output starts with it; what follows is left open.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("File share: failed to write file: ", 0), 0u);

  // An unreadable file stops before any dialog.
  platform.log.clear();
  one.clear();
  one.emplace_back(ShareFileRequest{dir / "missing.qdx"});
  ::testing::internal::CaptureStderr();
  process_platform_requests(std::move(one), platform, queue);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "File share: could not read file data\n");
  EXPECT_TRUE(platform.log.empty());
}

TEST_F(SubmitTest, CancelledDialogGivesTheCallbackAnEmptyResult) {
  std::vector<PlatformRequest> reqs;
  // No answer was prepared for this dialog, which the fake platform treats as cancelled. The
  // request after it must still run.
  reqs.emplace_back(PickFilesRequest{{"png"}, std::nullopt, callback_naming("picked:"), false});
  reqs.emplace_back(OpenUrlRequest{"https://example.org"});
  process_platform_requests(std::move(reqs), platform, queue);
  EXPECT_EQ(names(queue->items), (std::vector<std::string>{"picked:cancel"}));
  EXPECT_EQ(platform.log, (std::vector<std::string>{"pick_files", "url:https://example.org"}));
}

// A system without a dialog service: every kind of dialog request goes on as
// if cancelled (the callback gets the empty answer, the shared file is not
// copied), and the application is told, once per dialog, why nothing opened.
TEST_F(SubmitTest, ADialogThatCannotBeShownIsReportedAfterTheCancelledAnswer) {
  const filesys::testing::TempTree dir;
  dir.file("doc.qdx", "payload");
  // An answer is ready, yet the unavailable driver takes precedence and the callback gets an empty
  // result.
  platform.answer_pick_files({dir / "doc.qdx"});
  platform.make_unavailable("File dialog driver unsupported");
  std::vector<PlatformRequest> reqs;
  reqs.emplace_back(PickFilesRequest{{"png"}, std::nullopt, callback_naming("picked:"), false});
  reqs.emplace_back(SaveFileRequest{"doc", std::string("qdx"), std::nullopt, callback_naming("saved:")});
  reqs.emplace_back(PickFolderRequest{std::nullopt, callback_naming("folder:")});
  reqs.emplace_back(ShareFileRequest{dir / "doc.qdx"});
  ::testing::internal::CaptureStderr();
  process_platform_requests(std::move(reqs), platform, queue);
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> seen;
  for (const auto& m : queue->items) {
    if (const auto* u = message_cast<FileDialogUnavailable>(*m)) seen.push_back("unavailable:" + u->reason);
    else if (const auto* n = message_cast<Named>(*m)) seen.push_back(n->name);
  }
  // Each report stands in the queue ahead of the same dialog's cancelled answer. Sharing has no
  // callback, so it adds a report alone: four reports, three answers.
  EXPECT_EQ(seen, (std::vector<std::string>{"unavailable:File dialog driver unsupported", "picked:cancel",
                                            "unavailable:File dialog driver unsupported", "saved:cancel",
                                            "unavailable:File dialog driver unsupported", "folder:cancel",
                                            "unavailable:File dialog driver unsupported"}));
  std::string four_lines;
  for (int i = 0; i < 4; ++i) four_lines += "File dialog: File dialog driver unsupported\n";
  EXPECT_EQ(err, four_lines);
  // doc.qdx is the one entry in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.root()), {}), 1) << "nothing was copied";
  // A clone must keep both the message's type and its reason.
  const auto copy = queue->items.front()->clone_box();
  ASSERT_NE(message_cast<FileDialogUnavailable>(*copy), nullptr);
  EXPECT_EQ(message_cast<FileDialogUnavailable>(*copy)->reason, "File dialog driver unsupported");
}

TEST(EventResponses, CloneIsDeepAndOpensAnIndependentLayer) {
  Layer layer("modal", std::make_unique<EmptyWidget>());
  // The source layer gets a root so that the missing root in the clone below is a real difference.
  layer.root = Node::create(0);
  EventResponse r = EventResponse::open_layer(std::make_unique<Layer>(std::move(layer)));
  r.messages.push_back(std::make_unique<Named>("m"));
  r.node_messages.emplace_back(NodeAddress{4, {}}, std::make_unique<Named>("n"));
  r.platform_requests.emplace_back(OpenUrlRequest{"u"});
  EventResponse c = r.clone();
  ASSERT_EQ(c.layer_requests.size(), 1u);
  EXPECT_EQ(c.layer_requests[0].mode, 2u);
  EXPECT_EQ(c.layer_requests[0].layer->name, "modal");
  // The cloned layer keeps its name and mode but has its own id and no node tree yet, so opening
  // both responses gives two separate layers.
  EXPECT_NE(c.layer_requests[0].layer->id(), r.layer_requests[0].layer->id());
  EXPECT_FALSE(c.layer_requests[0].layer->root);
  EXPECT_NE(c.messages[0].get(), r.messages[0].get());
  EXPECT_EQ(message_cast<Named>(*c.node_messages[0].payload)->name, "n");
  EXPECT_EQ(c.node_messages[0].target.layer, 4u);
  EXPECT_EQ(std::get<OpenUrlRequest>(c.platform_requests[0]).url, "u");
  EXPECT_EQ(std::get<OpenUrlRequest>(EventResponse::open_url("x").platform_requests[0]).url, "x");
}

}  // namespace
}  // namespace toolkit::core
