/*
 * Builds contextual menus and the icon buttons that open them. An entry turns itself into a
 * separator or a button, the popover stacks those nodes in a styled box, and the popover travels
 * inside a layer carried by a click response. That response is either stored in the button from
 * the start or made at the moment of release.
 */
#include "toolkit/widget/element/contextual_popover.hpp"

#include "toolkit/core/layer.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "toolkit/widget/element/styled_box.hpp"
#include "toolkit/widget/popover_layer.hpp"

namespace toolkit::widget {

ContextMenuEntry ContextMenuEntry::message(OptionFace label, std::unique_ptr<core::Message> message) {
  ContextMenuEntry e;
  e.kind_ = Kind::Message;
  e.label_ = std::move(label);
  e.message_ = std::move(message);
  return e;
}

ContextMenuEntry ContextMenuEntry::response(core::EventResponse response, OptionFace label) {
  ContextMenuEntry e;
  e.kind_ = Kind::Response;
  e.label_ = std::move(label);
  e.response_ = std::move(response);
  return e;
}

// A default-constructed entry already has the separator kind, so nothing needs setting.
ContextMenuEntry ContextMenuEntry::separator() { return ContextMenuEntry{}; }

// The message is held by a unique pointer and must be cloned through `clone_box`; a null one stays
// null. This constructor also serves copy assignment, `clone_list` and the copying of a whole
// popover.
ContextMenuEntry::ContextMenuEntry(const ContextMenuEntry& other)
    : kind_(other.kind_),
      label_(other.label_),
      message_(other.message_ ? other.message_->clone_box() : nullptr),
      response_(other.response_.clone()) {}

ContextMenuEntry& ContextMenuEntry::operator=(const ContextMenuEntry& other) {
  if (this != &other) *this = ContextMenuEntry(other);
  return *this;
}

std::vector<ContextMenuEntry> ContextMenuEntry::clone_list(const std::vector<ContextMenuEntry>& entries) {
  return std::vector<ContextMenuEntry>(entries.begin(), entries.end());
}

core::Node ContextMenuEntry::build() const {
  if (kind_ == Kind::Separator) {
    auto line = std::make_unique<Separator>();
    line->length = core::LengthSpec{};
    line->thickness = core::LengthSpec{core::kLuPixel, 0};
    line->colour = core::StyleSpec{0, 0, {}};
    line->extend = true;
    return core::Node(std::move(line));
  }
  // Stays empty for a message entry whose message is null, which leaves a button that only closes
  // the menu.
  core::EventResponse r;
  // Cloned rather than moved, because `build` is const and the same entry may be built again.
  if (kind_ == Kind::Response) r = response_.clone();
  else if (message_) r = core::EventResponse::message(message_->clone_box());
  // Appended after any layer requests the response already carries: one with a single request ends
  // up with two, the close being last.
  r.layer_requests.push_back(core::LayerRequest::close(0));
  return Button::create(label_.text(), std::move(r));
}

std::optional<std::vector<core::Node>> ContextualPopover::build_children(const core::BuildContext& ctx) {
  (void)ctx;
  auto column = std::make_unique<core::Flexbox>(std::uint8_t{1});
  core::Node list(std::move(column));
  list.children.reserve(entries.size());
  for (const ContextMenuEntry& e : entries) list.children.push_back(e.build());
  std::vector<core::Node> out;
  // The result holds a single root node, the box, with all entries nested in its column. An empty
  // entry list still gives the box, around an empty column.
  out.push_back(core::Node::of<StyledBox>(core::StyleSpec{2, 0, {}}, core::LengthSpec{}).with_child(std::move(list)));
  return out;
}

namespace {

core::EventResponse open_menu(std::vector<ContextMenuEntry> entries) {
  return core::EventResponse::open_layer(std::make_unique<core::Layer>(
      popover_layer("contextual", std::make_unique<ContextualPopover>(std::move(entries)))));
}

core::Node with_contextual_icon(std::unique_ptr<Button> button) {
  core::Node icon_node = core::Node::of<Icon>(Icon::create("app::contextual", 0));
  icon_node.layout.align = {1, 1};
  return core::Node(std::move(button)).with_child(std::move(icon_node));
}

// The button of `open_contextual_popover_on_click`: its click response is made
// at the release that submits it and dropped again after.
class MenuOnClickButton final : public Button {
 public:
  explicit MenuOnClickButton(ContextMenuMaker make) : make_(std::move(make)) {}
  // Without this override the inherited version would create a plain `Button` and lose `make_`.
  // The copy shares the maker instead of duplicating it.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<MenuOnClickButton>(*this); }

  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override {
    // Up, and the phases past it that act as up: where a button submits its click.
    const bool release = e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up);
    // The maker runs only for an unhandled release with a callable function behind a non-null
    // pointer. Anything else takes the ordinary button path, where `on_click` is normally empty.
    if (e.handled || !release || !make_ || !*make_) return Button::on_pointer(ctx, e);
    // Must be set before the base call, which submits a clone of `on_click` during the release.
    on_click = open_menu((*make_)());
    const core::PointerResult result = Button::on_pointer(ctx, e);
    // Dropping the response keeps later copies of the button cheap and makes the next click ask
    // the maker again: two clicks mean two calls and two separate menus.
    on_click.reset();
    return result;
  }

 private:
  ContextMenuMaker make_;
};

}  // namespace

core::Node contextual_button(core::EventResponse on_click) {
  auto button = std::make_unique<Button>();
  button->on_click = std::move(on_click);
  return with_contextual_icon(std::move(button));
}

core::Node open_contextual_popover(std::vector<ContextMenuEntry> entries) {
  // The whole menu lives in the button's click response from here on, so copying the button copies
  // every entry.
  return contextual_button(open_menu(std::move(entries)));
}

core::Node open_contextual_popover_on_click(ContextMenuMaker make) {
  return with_contextual_icon(std::make_unique<MenuOnClickButton>(std::move(make)));
}

}  // namespace toolkit::widget
