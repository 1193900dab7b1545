/*
 * Drives a real `Application` by hand. The constructor picks a painter and ties the application's
 * clock to `now`; the event helpers build input events and pass them straight to the application
 * together with the fake platform. The platform's redraw counter tells `settle` when the interface
 * has come to rest. Lookups compare id hashes, search the layers from the top down and read the
 * node trees as they stand, so they show nothing that has not been built and laid out yet.
 */
#include "toolkit/testing/harness.hpp"

#include <vector>

#include "support/siphash.hpp"
#include "toolkit/core/platform_input_state.hpp"
#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/draw/layer_painter.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/draw/text_drawer.hpp"
#include "toolkit/draw/tree_draw.hpp"

namespace toolkit::testing {

namespace {

core::Node* find_in(core::Node& root, std::uint64_t hash) {
  std::vector<core::Node*> stack{&root};
  while (!stack.empty()) {
    core::Node* n = stack.back();
    stack.pop_back();
    if (n->id_hash == hash) return n;
    // Children go on the stack in reverse so that the first is popped first: for A, B the pushes
    // are B, A and A's whole subtree is searched before B. This gives pre-order without recursion.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

}  // namespace

Harness::Harness(HarnessOptions options) : options_(options) {
  // Stays null for `Painting::None`.
  core::LayerPainter* painter = nullptr;
  if (options_.painting == Painting::Shapes) {
    shapes_ = std::make_unique<draw::ShapeLayerPainter>();
    painter = shapes_.get();
  } else if (options_.painting == Painting::Recording) {
    recording_ = std::make_unique<RecordingPainter>();
    painter = recording_.get();
  }
  core::AppState& state = options_.app_state ? *options_.app_state : static_cast<core::AppState&>(state_);
  // The clock reads `now` through `this`, so moving `now` takes effect at once and the harness
  // must stay at its address.
  app_ = std::make_unique<core::Application>(state, painter, [this] { return now; });
  if (options_.text) app_->resources().load_interface_text();
  if (options_.window) resize(options_.window->first, options_.window->second, options_.scale);
}

// Defined here because the header only forward-declares `ShapeLayerPainter`, and `unique_ptr`
// needs the complete type to delete it.
Harness::~Harness() = default;

core::Layer& Harness::push_layer(core::Layer layer) {
  app_->push_layer(std::move(layer));
  return app_->layers().back();
}

core::Layer& Harness::push_root(std::unique_ptr<core::Widget> root, std::string name) {
  return push_layer(core::Layer(std::move(name), std::move(root)));
}

core::Layer* Harness::layer(std::string_view name) {
  auto layers = app_->layers();
  // The last layer is the topmost, hence the reverse walk.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

void Harness::resize(int width, int height, float scale) { app_->set_scale_and_size(px(width), px(height), scale); }

void Harness::frame(std::chrono::milliseconds advance) {
  // The clock moves first, so the frame already sees the new time.
  now += advance;
  app_->update_frame(platform_);
}

void Harness::rebuild_all() {
  for (core::Layer& layer : app_->layers()) {
    layer.flags.set_all();
    if (layer.root) layer.root->built = 0;
  }
}

int Harness::settle(int max_frames) {
  for (int i = 1; i <= max_frames; ++i) {
    // A frame that leaves the redraw count unchanged is the last one. If frames 1 and 2 ask for a
    // redraw and frame 3 does not, the result is 3. A result equal to `max_frames` can also mean
    // that the limit was reached.
    const int before = platform_.redraws;
    frame();
    if (platform_.redraws == before) return i;
  }
  return max_frames;
}

void Harness::pointer(float x, float y, core::PointerPhase phase, std::uint8_t button, core::PointerKind device) {
  core::PointerInput p;
  p.x = x;
  p.y = y;
  p.phase = static_cast<std::uint8_t>(phase);
  p.button = button;
  p.device = device;
  // Contact is all or nothing: Down and Move carry full pressure, other phases none.
  p.pressure = phase == core::PointerPhase::Down || phase == core::PointerPhase::Move ? 1.0f : 0.0f;
  app_->input(p, platform_);
}

void Harness::tap(float x, float y, std::chrono::milliseconds hold) {
  press(x, y);
  // Only the clock moves here; no frame runs between press and release.
  now += hold;
  release(x, y);
}

bool Harness::tap_on(std::string_view id) {
  const auto centre = centre_of(id);
  if (!centre) return false;
  tap(centre->first, centre->second);
  return true;
}

void Harness::wheel(float x, float y, float dx, float dy) { app_->input(core::WheelInput{dx, dy, x, y}, platform_); }

void Harness::key_down(std::uint32_t code, Modifiers mods) {
  app_->input(core::KeyStateInput{code, 1, 0}, platform_);
  app_->input(core::KeyInput{code, false, mods.shift, mods.command, mods.alt}, platform_);
}

void Harness::key_up(std::uint32_t code, Modifiers mods) {
  // Same order as in `key_down`; the 1 and the `true` mark the release.
  app_->input(core::KeyStateInput{code, 1, 1}, platform_);
  app_->input(core::KeyInput{code, true, mods.shift, mods.command, mods.alt}, platform_);
}

void Harness::key(std::uint32_t code, Modifiers mods) {
  key_down(code, mods);
  key_up(code, mods);
}

void Harness::type(std::string text) { app_->input(core::TextInput{std::move(text), false, 0, 0}, platform_); }

void Harness::compose(std::string text, std::int32_t cursor, std::int32_t length) {
  app_->input(core::TextInput{std::move(text), true, cursor, length}, platform_);
}

core::Node* Harness::find(std::string_view id) {
  const std::uint64_t hash = support::hash_str_id(id);
  auto layers = app_->layers();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (!it->root) continue;
    if (core::Node* n = find_in(*it->root, hash)) return n;
  }
  return nullptr;
}

std::optional<core::NodeAddress> Harness::address_of(std::string_view id) {
  const core::Node* n = find(id);
  if (!n) return std::nullopt;
  return n->address;
}

std::optional<std::pair<float, float>> Harness::centre_of(std::string_view id) {
  const core::Node* n = find(id);
  if (!n) return std::nullopt;
  const core::NodeLayout& l = n->layout;
  // Position and size are in logical units: a box at 100 with width 50 has its centre at 125,
  // which `kLuPixel` then turns into pixels.
  return std::pair{(l.absolute.x + l.size.x / 2.0f) / core::kLuPixel, (l.absolute.y + l.size.y / 2.0f) / core::kLuPixel};
}

std::vector<draw::Shape> Harness::shapes_of(std::string_view id) {
  const core::Node* n = find(id);
  if (!n || !n->widget) return {};
  // Draws into a buffer of its own, so the layer's presented shapes stay untouched.
  draw::Painter painter(draw::ShapeBuffer{}, app_->toolkit());
  // Declared outside the block because the painter gets its address and draws with it further
  // down.
  std::optional<draw::FontTextDrawer> text;
  if (core::resources::TextResources* r = app_->resources().text()) {
    text.emplace(r->fonts(), r->text_atlas());
    painter.set_text_drawer(&*text);
  }
  const auto& focused = app_->interaction().focused;
  painter.set_target(focused && focused->eq(n->address));
  // The node is drawn without its ancestors, so the clip they had set up must be restored from the
  // recording.
  painter.restore_clip_state(n->recorded_clip.count, n->recorded_clip.mask);
  painter.set_current_node(draw::node_box(*n), n->children.data(), n->children.size());
  if (n->properties.paints) n->widget->draw(painter, 0);
  // Callbacks do not depend on `properties.paints`; they run between the widget's two drawing
  // steps, in a scope whose enter and leave ids must match.
  if (!n->paint_callbacks.empty()) {
    painter.enter_scope(n->id_hash + 1);
    for (const auto& cb : n->paint_callbacks) cb->paint(painter);
    painter.leave_scope(n->id_hash + 1);
  }
  if (n->properties.paints) n->widget->draw_after_children(painter, 0);
  return painter.take_buffer().shapes;
}

const draw::ShapeBuffer* Harness::presented(const core::Layer& layer) const {
  const draw::LayerShapes* shapes = draw::find_layer_shapes(layer);
  return shapes ? &shapes->presented : nullptr;
}

core::MessageList Harness::take_queued() {
  auto taken = app_->queue()->try_take([](core::MessageList&) {});
  if (!taken) return {};
  // The held-key changes are the application's own: recorded as the frame
  // records them, not handed to the test.
  std::erase_if(*taken, [](const std::unique_ptr<core::Message>& m) { return m && core::record_held_input(*m); });
  // The explicit move is needed: `*taken` is an lvalue, and its `unique_ptr` elements cannot be
  // copied.
  return std::move(*taken);
}

}  // namespace toolkit::testing
