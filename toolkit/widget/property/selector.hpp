#pragma once

// The option selector: one button per option of a small set of values, the option
// equal to the current value highlighted behind its button, a click reporting the
// option's value. Generic over the value type (each enumeration has its own type,
// and the type travels with every value sent); the tree itself is built by
// non-generic code.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/core/node.hpp"
#include "toolkit/core/style.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace toolkit::widget {

/// What an option shows: an owned text, a static text (kept by reference, never
/// copied), a node (deep-copied with the option) or nothing (a separator row).
class OptionFace {
 public:
  enum class Kind : std::uint8_t { Separator = 0, Owned = 1, Static = 2, Node = 3 };

  OptionFace() = default;
  static OptionFace owned(std::string text);
  static OptionFace fixed(std::string_view text);
  static OptionFace node(core::Node node);
  OptionFace(const OptionFace& other);
  OptionFace& operator=(const OptionFace& other);
  OptionFace(OptionFace&&) noexcept = default;
  OptionFace& operator=(OptionFace&&) noexcept = default;
  ~OptionFace() = default;

  Kind kind() const { return kind_; }
  /// The text of a text face; empty otherwise.
  std::string_view text() const;
  /// The node of a node face, else null.
  const core::Node* node() const { return node_.get(); }
  /// What a closed enum selector shows for this face: the text, "..." for a node,
  /// "---" for a separator.
  std::string_view summary() const;

 private:
  Kind kind_ = Kind::Separator;
  std::string owned_;
  std::string_view fixed_;
  std::unique_ptr<core::Node> node_;
};

/// One option over the value type `T`: a face and a value; a separator has no
/// value of its own and stands for its selector's `fallback` value.
template <class T>
struct SelectorOption {
  OptionFace face;
  std::optional<T> value;

  static SelectorOption text(std::string label, T v) { return {OptionFace::owned(std::move(label)), v}; }
  static SelectorOption fixed(std::string_view label, T v) { return {OptionFace::fixed(label), v}; }
  static SelectorOption custom(core::Node node, T v) { return {OptionFace::node(std::move(node)), v}; }
  static SelectorOption separator() { return {}; }

  /// The value the option stands for.
  T value_or(const T& fallback) const { return value ? *value : fallback; }
};

/// Where a selector's current value comes from and what a choice does:
/// - `Node`: `property` holds the current value; a choice sends `PropertyChange`
///   {the value, the property's key, phase 2} as a node message to `address`;
/// - `App`: the same change, as an application message;
/// - `Callback`: `value` is the current value; a choice submits what `on_choose`
///   returns for the chosen value (the closure is shared between copies).
template <class T>
struct SelectorBinding {
  enum class Kind : std::uint8_t { Node = 0, App = 1, Callback = 2 };
  using Choose = std::function<core::EventResponse(const T&)>;

  Kind kind = Kind::App;
  PropertyBinding<T> property;
  core::NodeAddress address;
  std::shared_ptr<const Choose> on_choose;
  T value{};

  static SelectorBinding node(PropertyBinding<T> p, core::NodeAddress a) {
    SelectorBinding b;
    b.kind = Kind::Node;
    b.property = std::move(p);
    b.address = a;
    return b;
  }
  static SelectorBinding app(PropertyBinding<T> p) {
    SelectorBinding b;
    b.kind = Kind::App;
    b.property = std::move(p);
    return b;
  }
  static SelectorBinding callback(Choose choose, T current) {
    SelectorBinding b;
    b.kind = Kind::Callback;
    b.on_choose = std::make_shared<const Choose>(std::move(choose));
    b.value = current;
    return b;
  }

  T current() const { return kind == Kind::Callback ? value : property.value; }
  /// The response of choosing `v`.
  core::EventResponse choose(const T& v) const {
    if (kind == Kind::Callback) return on_choose && *on_choose ? (*on_choose)(v) : core::EventResponse{};
    auto change = std::make_unique<PropertyChange>(core::box_message<T>(v), property.key, 2);
    if (kind == Kind::Node) return core::EventResponse::node_message(address, std::move(change));
    return core::EventResponse::message(std::move(change));
  }
};

/// How a selector lays out and looks (everything but its options and binding).
struct SelectorLook {
  /// `Node::create` kind of the container: 0 row, 1 column, 2 grid of `count`
  /// columns, 3 grid of `count` rows.
  int container = 1;
  std::uint32_t count = 0;
  /// The outermost node's minimum and preferred size, rounded down to whole pixels.
  core::LuPair size{};
  core::StyleSpec highlight{3, 2, {}};
  /// A box around the options: class 2 as it is, any other class resolved now.
  std::optional<core::StyleSpec> frame;
  bool close_on_choose = false;
  std::uint8_t label_alignment = 1;  ///< text labels: 0 start, 1 centre, 2 end
};

/// The tree of a selector: one button per face (its click submitting the
/// matching response), in a container of the look's kind growing horizontally,
/// the `selected` option highlighted behind its button, in the frame when there
/// is one, at least the look's size. `responses` has one entry per face.
core::Node build_option_list(const std::vector<const OptionFace*>& faces, std::vector<core::EventResponse> responses,
                             std::optional<std::size_t> selected, const SelectorLook& look, const core::Theme& theme);

/// A paint callback filling the rectangle of child `index` of its node with
/// `style` (nothing when there is no such child): the highlight behind the
/// selected option.
class SelectionHighlight : public core::NodeCallback {
 public:
  SelectionHighlight(core::BoxStyle style, std::size_t index) : style(style), index(index) {}
  std::unique_ptr<core::NodeCallback> clone_box() const override { return std::make_unique<SelectionHighlight>(*this); }
  void paint(draw::Painter& painter) const override;

  core::BoxStyle style;
  std::size_t index = 0;
};

/// The theme a build context's toolkit context carries.
const core::Theme& theme_of_build(const core::BuildContext& ctx);

/// The selector element over `T`. Holds no state of its own: builders make it
/// every frame from the current value. Main thread.
template <class T>
class Selector : public core::Widget {
 public:
  /// A deep copy: owned texts and option nodes copied, static texts kept, the
  /// callback closure shared.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<Selector>(*this); }

  /// The index of the first option whose value equals the current one, if any.
  std::optional<std::size_t> selected() const {
    const T current = binding.current();
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i].value_or(fallback) == current) return i;
    return std::nullopt;
  }

  std::optional<std::vector<core::Node>> build_children(const core::BuildContext& ctx) override {
    std::vector<const OptionFace*> faces;
    std::vector<core::EventResponse> responses;
    faces.reserve(options.size());
    responses.reserve(options.size());
    for (const SelectorOption<T>& o : options) {
      faces.push_back(&o.face);
      responses.push_back(binding.choose(o.value_or(fallback)));
    }
    std::vector<core::Node> out;
    out.push_back(build_option_list(faces, std::move(responses), selected(), look, theme_of_build(ctx)));
    return out;
  }

  std::vector<SelectorOption<T>> options;
  SelectorBinding<T> binding;
  SelectorLook look;
  T fallback{};  ///< the value a separator stands for
};

}  // namespace toolkit::widget
