#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_widgets.hpp"
#include "toolkit/core/application.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/core/theme.hpp"

namespace toolkit::core::testing {

using namespace std::chrono_literals;

/// Records what the toolkit asks of the platform; dialogs answer from queues.
class FakePlatform : public Platform {
 public:
  void set_cursor(std::uint32_t kind) override { cursors.push_back(kind); }
  void request_redraw() override { ++redraws; }
  void set_window_title(std::string_view t) override { title = std::string(t); }
  void open_url(std::string_view url) override { log.push_back("url:" + std::string(url)); }
  std::vector<std::filesystem::path> pick_files(const PickFilesDialog&) override {
    log.push_back("pick_files");
    return picked;
  }
  std::optional<std::filesystem::path> save_file(const SaveFileDialog& d) override {
    log.push_back("save:" + d.title + ":" + d.default_name);
    return saved;
  }
  std::optional<std::filesystem::path> pick_folder(const PickFolderDialog& d) override {
    log.push_back("folder:" + d.title);
    return folder;
  }
  std::vector<std::uint32_t> cursors;
  int redraws = 0;
  std::string title;
  std::vector<std::string> log;
  std::vector<std::filesystem::path> picked;
  std::optional<std::filesystem::path> saved;
  std::optional<std::filesystem::path> folder;
};

/// A named application message.
struct Named : Message {
  explicit Named(std::string n, bool commit = false) : name(std::move(n)), commit(commit) {}
  std::unique_ptr<Message> clone_box() const override { return std::make_unique<Named>(*this); }
  std::string name;
  bool commit = false;
};

class FakeState : public AppState {
 public:
  explicit FakeState(std::shared_ptr<Log> log) : log(std::move(log)) {}
  void handle_message(const Message& m, const TrackList&) override {
    if (auto* n = message_cast<Named>(m)) log->add("app:" + n->name);
  }
  bool is_commit(const Message& m) const override {
    auto* n = message_cast<Named>(m);
    return n && n->commit;
  }
  void shortcut_input(const InputEvent& e, MessageList&) override { log->add("shortcut" + std::to_string(e.index())); }
  std::shared_ptr<const Theme> theme() const override { return theme_override; }
  std::optional<PlatformRequest> take_pending() override {
    auto out = std::move(pending);
    pending.reset();
    return out;
  }
  void set_viewport_rect(const ViewportRecord& r, const TrackList&) override {
    log->add("viewport" + std::to_string(r.panel));
    viewports.push_back(r);
  }
  void window_title(Platform& p) override { p.set_window_title("Quoda"); }
  std::shared_ptr<Log> log;
  std::shared_ptr<const Theme> theme_override;
  std::optional<PlatformRequest> pending;
  std::vector<ViewportRecord> viewports;
};

/// A root widget whose children come from a function, rebuilt when asked.
class Builder : public Widget {
 public:
  explicit Builder(std::function<std::vector<Node>()> make, NodeProperties props = {})
      : make(std::move(make)), props(props) {}
  std::unique_ptr<Widget> clone_box() const override { return std::make_unique<Builder>(*this); }
  std::optional<std::vector<Node>> build_children(const BuildContext&) override {
    ++*builds;
    return make();
  }
  NodeProperties properties(const ToolkitContext&) override { return props; }
  void place_children(LayoutCtx& ctx) override {
    for (std::size_t i = 0; i < ctx.children.size(); ++i)
      ctx.children[i].layout.relative = i < positions.size() ? positions[i] : LuPair{};
  }
  std::function<std::vector<Node>()> make;
  NodeProperties props;
  std::vector<LuPair> positions;  ///< children's positions; the rest sit at (0, 0)
  std::shared_ptr<int> builds = std::make_shared<int>(0);
};

/// Records what each layer's frame did when it reached painting.
class FakePainter : public LayerPainter {
 public:
  Outcome paint(Layer& layer, const ToolkitContext&, const PaintPass& pass) override {
    painted.push_back({layer.name, pass});
    return Outcome{false, settle, false};
  }
  bool has_animation(const Layer& layer) const override { return layer.name == fading; }
  void overlay_pass(std::span<Layer>, const ToolkitContext&, const InteractionState&) override { ++overlays; }
  void draw_event_hooks(std::span<Layer>, AppState&, float) override {}
  struct Painted {
    std::string layer;
    PaintPass pass;
  };
  std::vector<Painted> painted;
  std::string fading;
  int overlays = 0;
  bool settle = false;  ///< report every paint as settled (viewports report)
};

/// An application over a fake state, painter, platform and clock.
struct AppFixture : ::testing::Test {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  FakeState state{log};
  FakePainter painter;
  FakePlatform platform;
  trackparser::Instant now = trackparser::Instant{} + 10000s;
  Application app{state, &painter, [this] { return now; }};

  /// A probe node of size (w, h) px.
  static Node probe(std::shared_ptr<Log> log, const std::string& name, int w, int h,
                    NodeProperties props = Probe::pointer_props()) {
    Node n(std::make_unique<Probe>(name, log, props));
    n.layout.min_override = LuPair{px(w), px(h)};
    n.layout.preferred_override = LuPair{px(w), px(h)};
    return n;
  }
  /// A layer whose root builds `make()` and places child i at `positions[i]` (px).
  static Layer layer_of(std::string name, std::function<std::vector<Node>()> make,
                        std::vector<std::pair<int, int>> positions = {}, NodeProperties root_props = {}) {
    auto b = std::make_unique<Builder>(std::move(make), root_props);
    for (auto [x, y] : positions) b->positions.push_back({px(x), px(y)});
    return Layer(std::move(name), std::move(b));
  }
  Probe& probe_at(Layer& layer, std::initializer_list<std::uint16_t> path) {
    Node* n = &*layer.root;
    for (auto i : path) n = &n->children[i];
    return static_cast<Probe&>(*n->widget);
  }
  void frame(std::chrono::milliseconds advance = 16ms) {
    now += advance;
    app.update_frame(platform);
  }
  void pointer(float x, float y, PointerPhase phase, std::uint8_t button = 0, PointerKind device = PointerKind::Mouse) {
    PointerInput p;
    p.x = x;
    p.y = y;
    p.phase = static_cast<std::uint8_t>(phase);
    p.button = button;
    p.device = device;
    app.input(p, platform);
  }
  void tap(float x, float y, std::chrono::milliseconds hold = 50ms) {
    pointer(x, y, PointerPhase::Down);
    now += hold;
    pointer(x, y, PointerPhase::Up);
  }
};

}  // namespace toolkit::core::testing
