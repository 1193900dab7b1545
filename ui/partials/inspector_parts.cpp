/*
 * Assembles buttons, selector options and popovers from a few shared pieces. The icon-over-caption
 * column is the common face: shortcut buttons and touch mode options take it through a helper that
 * recolours the icon, and the buttons are then fixed to one size. Popovers work later than the
 * rest, as the response only stores a content function, which the layer's root widget calls with
 * the core state when its children are built.
 */
#include "ui/partials/inspector_parts.hpp"

#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/popover_layer.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/state_access.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

// The face of a shortcut button: the icon in colour (2, flag) and size
// variant `flag` over its caption.
tk::Node shortcut_face(std::string_view label, std::string_view icon_name, std::uint8_t flag) {
  tk::Node face = build_icon_over_label(label, icon_name, flag);
  // Relies on the icon being the first child of the face. If the cast finds another widget there,
  // the face keeps its default colour without an error.
  if (auto* glyph = dynamic_cast<tw::Icon*>(face.children[0].widget.get())) glyph->colour = tk::StyleSpec{2, flag, {}};
  return face;
}

// Expects a button whose responses are already set, since it is moved into the node here. Padding
// is zeroed so that the face gets the full 40 x 40.
tk::Node shortcut_button(tw::Button button, std::string_view label, std::string_view icon_name, std::uint8_t flag) {
  button.padding = tk::LengthSpec{0, 0};
  return fixed_size(tk::Node::of<tw::Button>(std::move(button)).with_child(shortcut_face(label, icon_name, flag)), 40, 40);
}

// Root widget of a popover layer. A clone copies the size and the shared pointer, so copies call
// the same content function.
class PopoverRoot final : public tk::Widget {
 public:
  PopoverRoot(int width, int height, PopoverContent content) : width(width), height(height), content(std::move(content)) {}
  std::unique_ptr<tk::Widget> clone_box() const override { return std::make_unique<PopoverRoot>(*this); }
  std::optional<std::vector<tk::Node>> build_children(const tk::BuildContext& ctx) override {
    std::vector<tk::Node> out;
    const core::state::State* state = find_state(ctx.state);
    // Both the pointer and the function it holds are tested, because calling an empty
    // `std::function` throws. In these cases the popover has an empty child list.
    if (!state || !content || !*content) return out;
    out.push_back(fixed_size(panel(tk::StyleSpec{2, 0, {}}).with_child((*content)(*state).with_grow(true, true)),
                             width, height));
    return out;
  }

  int width;
  int height;
  PopoverContent content;
};

}  // namespace

tk::Node build_icon_over_label(std::string_view label, std::string_view icon_name, std::uint8_t size_class) {
  tk::Node caption = [&] {
    tw::Label l = tw::Label::create(label);
    l.font = 0;
    l.colour = tk::StyleSpec{3, 1, {}};
    return tk::Node::of<tw::Label>(std::move(l));
  }();
  caption.layout.align = {1, 1};
  tk::Node glyph = icon(icon_name, size_class);
  glyph.layout.align = {1, 1};
  auto col = std::make_unique<tk::Flexbox>(std::uint8_t{1});
  col->cross_align = 1;
  col->spacing = tk::LengthSpec{0, 0};
  // The icon goes in before the caption: this puts it on top, and `shortcut_face` looks for it at
  // index 0.
  tk::Node content = tk::Node(std::move(col)).with_child(std::move(glyph)).with_child(std::move(caption));
  content.layout.align = {1, 1};
  return content;
}

// The style is looked up in the theme during this call and stored in the panel's spec, so the node
// must be built again to follow a theme change.
tk::Node wrap_in_themed_panel(const core::state::State& state, tk::Node content) {
  const tk::BoxStyle style = state.theme()->style(tk::StyleSpec{1, 0, {}}, tk::kNormal);
  return panel(tk::StyleSpec{5, 0, style}, 0.5f).with_child(std::move(content).with_grow(true, true));
}

tw::SelectorOption<std::uint8_t> icon_option(std::string_view label, std::string_view icon_name, std::uint8_t value) {
  return tw::SelectorOption<std::uint8_t>::custom(shortcut_face(label, icon_name, 1), value);
}

// Unlike the shortcut buttons, this one sets no fixed size and leaves the icon in the colour
// `icon` gave it.
tk::Node build_icon_only_button(std::string_view icon_name, std::uint8_t size_class, tk::EventResponse on_click) {
  tw::Button button;
  button.on_click = std::move(on_click);
  tk::Node glyph = icon(icon_name, size_class);
  glyph.layout.align = {1, 1};
  return tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(glyph));
}

// The label doubles as the node's id, so two buttons with the same label also share an id.
tk::Node build_icon_button(std::string_view label, std::string_view icon_name, tk::EventResponse on_click) {
  tw::Button button;
  button.on_click = std::move(on_click);
  return shortcut_button(std::move(button), label, icon_name, 0).with_id(label);
}

// Takes ownership of both messages and, unlike `build_icon_button`, gives the node no id.
tk::Node build_hold_button(std::string_view label, std::string_view icon_name, std::uint8_t icon_flag,
                           std::unique_ptr<tk::Message> press, std::unique_ptr<tk::Message> release) {
  tw::Button button;
  button.on_press = tk::EventResponse::message(std::move(press));
  button.on_release = tk::EventResponse::message(std::move(release));
  return shortcut_button(std::move(button), label, icon_name, icon_flag);
}

// The content function is not called here but after this returns, so it must own whatever it
// captures or refer only to things that outlive the layer.
tk::EventResponse build_popover(int width, int height, PopoverContent content) {
  return tk::EventResponse::open_layer(std::make_unique<tk::Layer>(
      tw::popover_layer("popover", std::make_unique<PopoverRoot>(width, height, std::move(content)))));
}

}  // namespace ui::partials
