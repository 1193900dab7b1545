#include "toolkit/core/layer.hpp"

#include <atomic>

#include "toolkit/core/widget.hpp"

namespace toolkit::core {

namespace {
// Layer identities come from one process-wide counter so that no two live layers,
// and no copy and its source, ever share one.
std::uint64_t next_layer_id() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Layer::Layer(std::string name, std::unique_ptr<Widget> root_widget)
    : name(std::move(name)), root_widget(std::move(root_widget)), id_(next_layer_id()) {}
Layer::Layer(Layer&&) noexcept = default;
Layer& Layer::operator=(Layer&&) noexcept = default;
Layer::~Layer() = default;

Layer Layer::clone() const {
  Layer copy(name, root_widget ? root_widget->clone_box() : nullptr);
  copy.placement = placement;
  copy.gap = gap;
  copy.animation = animation;
  copy.rect = rect;
  copy.backdrop = backdrop;
  copy.mode = mode;
  return copy;
}

}  // namespace toolkit::core
