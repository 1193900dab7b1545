// The docked view, built in the order of its parts: the viewport panels and
// their split, the warnings column, the status strip with the asset browser,
// the main panel, the inspector bar, the fixed inspector, the shortcut panel,
// and the row that places them side by side.

#include "ui/view/docked.hpp"

#include <string>

#include "application/views/warning_banner.hpp"
#include "core/state/settings/settings.hpp"
#include "core/state/viewport/stencil_overlay.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/separator.hpp"
#include "product/product.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/camera_gizmo.hpp"
#include "ui/partials/inspector_parts.hpp"
#include "ui/panels/assets/asset_browser.hpp"
#include "ui/panels/color/color_inspector.hpp"
#include "ui/panels/color/paint_color_swatch.hpp"
#include "ui/panels/inspector/inspector_bar.hpp"
#include "ui/panels/inspector/inspector_shell.hpp"
#include "ui/panels/notifications/notification_stack.hpp"
#include "ui/panels/status/status_bar.hpp"
#include "ui/panels/warnings/paint_warnings.hpp"
#include "ui/panels/tool/gallery.hpp"
#include "ui/partials/labels.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/camera_menu.hpp"
#include "ui/partials/viewport_panel.hpp"
#include "ui/partials/shortcut.hpp"
#include "ui/partials/split_handle.hpp"

namespace ui::view {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace settings = core::state::settings;
using core::model::PanelDistribution;
using core::model::ViewportSceneContent;
using partials::column;
using partials::fixed_size;
using partials::row;
using ui::i18n::tr;

namespace {

// Widths and heights, logical pixels.
constexpr int kSideColumnWidth = 320;
// Height of the open browser alone; the status bar above it comes on top of this.
constexpr int kAssetBrowserHeight = 200;
// Shared by the camera projection menu and the colour inspector's popover.
constexpr int kPopoverWidth = 300;
constexpr int kColorButtonSize = 60;

// What the docked view reads of the settings.
struct Arrangement {
  // These defaults are what the view uses when the settings can't be read: bar on the left, no
  // fixed inspector, no shortcuts, right-handed.
  settings::InspectorBarSide side = settings::InspectorBarSide::Left;
  settings::FixedInspector fixed = settings::FixedInspector::None;
  bool shortcuts = false;
  bool touch_toggle = false;
  bool left_handed = false;
};

// Copies the few values out while the settings are borrowed, so the borrow ends here and isn't
// held while the panels are built.
Arrangement read_arrangement(const core::state::State& state) {
  Arrangement a;
  if (!state.settings.settings) return a;
  // The borrow can fail; the view is then built with the defaults instead of waiting for the
  // settings.
  auto s = state.settings.settings->try_borrow();
  if (!s) return a;
  a.side = (*s)->interface.inspector_bar_side.get();
  a.fixed = (*s)->interface.fixed_inspector.get();
  a.shortcuts = (*s)->interface.show_touch_shortcuts.get();
  a.touch_toggle = (*s)->interface.show_touch_to_paint_toggle.get();
  // Any value other than Left counts as right-handed.
  a.left_handed = (*s)->system.layout_handeness.get() == application::settings::LayoutHandedness::Left;
  return a;
}

// Boxes an editor action as the message response that the buttons here take as their click result.
tk::EventResponse post(editor::EditorAction action) {
  return tk::EventResponse::message(editor::box_editor_action(std::move(action)));
}

// The line is one pixel thick and has no length of its own; it gets its height by growing
// vertically in the row.
tk::Node vertical_separator() {
  tw::Separator line;
  line.direction = 1;
  line.thickness = tk::LengthSpec{tk::kLuPixel, 0};
  line.length = tk::LengthSpec{0, 0};
  return tk::Node::of<tw::Separator>(line).with_grow(false, true);
}

// The empty style leaves the viewport's picture visible behind the content, and the growth lets
// the content be aligned within the whole viewport.
tk::Node transparent_panel(tk::Node content) {
  return partials::panel(tk::StyleSpec{}, 2.0f).with_child(std::move(content)).with_grow(true, true);
}

// ---------------------------------------------------------------------------
// Viewport panels

tk::Node viewport_panel(const core::state::State& state, std::size_t i, std::size_t count) {
  const auto& panels = state.model.layout.panels;
  // The bounds check comes first, so an index without a panel counts as not showing the 3D scene
  // instead of reading past the end.
  const bool scene = i < panels.size() && panels[i].content == ViewportSceneContent::Scene3d;
  tk::Node buttons = column(0.5f);
  // With a single panel on screen there is no close button, so the last one can't be closed from
  // here.
  if (count == 2) {
    buttons.children.push_back(
        partials::build_icon_only_button("inspector::viewport-close", 1, post(editor::ClosePanel{i})).with_id("viewport_close"));
    // The empty node stands between the close button and the camera buttons below it.
    buttons.children.push_back(tk::Node::of<tk::EmptyWidget>());
  }
  buttons.children.push_back(
      partials::build_icon_only_button("app::camera_frame_reset", 1, post(editor::FrameScene{i})).with_id("camera_frame_reset"));
  if (scene) {
    // The popover takes a function that builds its content from the state passed to it, not a
    // finished node. The panel index is captured by value because the function outlives this call.
    auto menu = std::make_shared<const std::function<tk::Node(const core::state::State&)>>(
        [i](const core::state::State& s) { return partials::camera_projection_menu(i, s); });
    buttons.children.push_back(partials::build_icon_only_button("app::camera_frame_object", 1,
                                                           partials::build_popover(kPopoverWidth, 0, std::move(menu)))
                                   .with_id("camera_frame_object"));
  }
  tk::Node corner = row(0.5f);
  // The gizmo is added before the buttons, so it stands to their left.
  if (scene) corner.children.push_back(partials::build_camera_gizmo(i));
  corner.children.push_back(std::move(buttons));
  corner.layout.align = {2, 0};
  return partials::build_viewport_panel(state, i)
      .with_child(transparent_panel(std::move(corner)))
      .with_id("v" + std::to_string(i));
}

tk::Node viewport_split(const core::state::State& state) {
  const auto& layout = state.model.layout;
  // The number of panels in the model caps the count: a split layout with one panel gives min(2,
  // 1) = 1, and no panels at all give 0, so the loop never indexes a missing panel.
  const std::size_t count =
      std::min<std::size_t>(layout.distribution == PanelDistribution::Split ? 2 : 1, layout.panels.size());
  std::vector<tk::Node> panels;
  // The count is passed on because each panel needs it to decide on its close button.
  for (std::size_t i = 0; i < count; ++i) panels.push_back(viewport_panel(state, i, count).with_grow(true, true));
  return partials::build_split_handle(layout, std::move(panels));
}

// ---------------------------------------------------------------------------
// Warnings, notifications, status strip

application::views::WarningBanner beta_banner(const BetaNotice& beta) {
  const std::string title = std::string(product::Product::get().display_name) + " - Beta Version";
  application::views::WarningBanner banner =
      application::views::WarningBanner::create(title, "This version is intended for testing and feedback purposes.");
  // The link targets come from the notice passed in; only the button texts are fixed here.
  banner.actions.push_back({tk::EventResponse::open_url(beta.report_bug_link),
                            std::make_shared<const std::string>("Report a bug on Discord")});
  banner.actions.push_back({tk::EventResponse::open_url(beta.release_news_link),
                            std::make_shared<const std::string>("Notify me on releases")});
  return banner;
}

tk::Node notification_warnings_panel(const core::state::State& state, const tk::Theme& theme, const BetaNotice& beta) {
  tk::Node warnings = column(1.0f).with_id("warnings_container").with_grow(true, false);
  // The beta banner goes in first, so it stays above the warnings however many are collected.
  if (beta.shown) warnings.children.push_back(application::views::warning_banner_node(theme, beta_banner(beta), true));
  // The warnings are collected from the state at each build, so one disappears once its cause is
  // gone. The reference isn't const because each warning is moved into its banner.
  for (auto& warning : panels::warnings::collect_paint_warnings(state)) {
    warnings.children.push_back(application::views::warning_banner_node(theme, std::move(warning), false));
  }
  // Notifications come before the warnings in the column and so appear above them.
  tk::Node panel = column(1.0f)
                       .with_child(panels::notifications::build_notification_stack(state.notifications))
                       .with_child(std::move(warnings));
  return fixed_size(std::move(panel), kSideColumnWidth, 0).with_id("notification_warnings_panel");
}

tk::Node asset_browser(const core::state::State& state) {
  tk::Node strip;
  // Closed, the status bar and the opening button share one row; open, the status bar lies on top
  // of the browser, which takes the full width. The status bar is built in both cases.
  if (!state.editor.asset_browser.visible) {
    // The spacers at both ends keep the icon and label in the middle of the button at any width.
    tk::Node face = row(2.0f)
                        .with_child(partials::spacer())
                        .with_child(partials::icon("inspector::assets", 1))
                        .with_child(partials::body_label(tr("view.assets_browser")))
                        .with_child(partials::spacer())
                        .with_grow(true, false);
    tw::Button button;
    button.style = tk::StyleSpec{3, 0, {}};
    // The button exists only while the browser is hidden, so it posts a plain true and needs no
    // toggle.
    button.on_click = post(editor::SetAssetBrowserVisible{true});
    strip = row(1.0f)
                .with_child(panels::status::build_status_bar(state).with_grow(true, false))
                .with_child(tk::Node::of<tw::Button>(std::move(button)).with_child(std::move(face)).with_id("assets_browser_button"))
                .with_grow(true, false);
  } else {
    strip = column(0.0f)
                .with_child(panels::status::build_status_bar(state).with_grow(true, false))
                .with_child(fixed_size(partials::panel(tk::StyleSpec{1, 0, {}})
                                           .with_child(panels::assets::build_docked_asset_browser(state)),
                                       0, kAssetBrowserHeight)
                                .with_grow(true, false))
                .with_grow(true, false);
  }
  // The spacer takes up the free height above the strip and so pushes it to the bottom edge.
  return column(0.0f).with_child(partials::spacer()).with_child(std::move(strip)).with_id("asset_browser").with_grow(true, true);
}

tk::Node main_panel(const core::state::State& state, const tk::Theme& theme, const BetaNotice& beta) {
  // The notifications column and the asset browser share one transparent
  // panel over the viewports: the column in the top left corner, the
  // browser filling it with its strip at the bottom.
  tk::Node over = partials::panel(tk::StyleSpec{}, 2.0f)
                      .with_child(notification_warnings_panel(state, theme, beta))
                      .with_child(asset_browser(state))
                      .with_grow(true, true);
  // The order of the children matters: the viewports come first so that the transparent panel lies
  // over them.
  return tk::Node::of<tk::EmptyWidget>()
      .with_child(viewport_split(state))
      .with_child(std::move(over))
      .with_id("main_panel")
      .with_grow(true, true);
}

// ---------------------------------------------------------------------------
// Inspectors

// No inspector open: the bar as a column over the compact tool strip, the
// paint colour swatch (its popover shows the colour inspector) and the tool
// gallery in one column.
tk::Node collapsed_inspector_bar(const core::state::State& state) {
  // As with the camera menu, the content is built from the state given to the function, so the
  // lambda captures nothing of this call's state.
  auto colors = std::make_shared<const std::function<tk::Node(const core::state::State&)>>(
      [](const core::state::State& s) { return panels::color::color_inspector(s); });
  tk::Node swatch = panels::color::paint_color_swatch(
                        state.model.domains, partials::build_popover(kPopoverWidth, 0, std::move(colors)), kColorButtonSize)
                        .with_id("color_button");
  return column(1.0f)
      .with_child(panels::inspector::build_inspector_bar(state, 1))
      .with_child(tw::node::separator())
      .with_child(std::move(swatch))
      .with_child(tw::node::separator())
      .with_child(panels::tool::build_strip_gallery(state))
      .with_grow(false, true);
}

// Passes 0 where the collapsed bar passes 1 for a column, and gives the whole a fixed width, so
// the side column keeps its size whichever inspector is open.
tk::Node open_inspector_bar(const core::state::State& state, editor::InspectorKind kind) {
  return fixed_size(column(1.0f)
                        .with_child(panels::inspector::build_inspector_bar(state, 0))
                        .with_child(tw::node::separator())
                        .with_child(panels::inspector::build_inspector(state, kind)),
                    kSideColumnWidth, 0)
      .with_grow(false, true);
}

tk::Node main_inspector_panel(const core::state::State& state) {
  const editor::InspectorKind open = state.editor.open_inspector;
  // None is handled here and never reaches open_inspector_bar, which passes its kind straight on
  // to the inspector.
  tk::Node bar = open == editor::InspectorKind::None ? collapsed_inspector_bar(state) : open_inspector_bar(state, open);
  return partials::wrap_in_themed_panel(state, std::move(bar))
      .with_id("main_inspector_panel")
      .with_grow(false, true);
}

tk::Node fixed_inspector_panel(const core::state::State& state, settings::FixedInspector fixed) {
  // Every value but Layer gives the scene inspector, None included, so callers must rule out None
  // first, as docked_view does.
  const editor::InspectorKind kind =
      fixed == settings::FixedInspector::Layer ? editor::InspectorKind::Layer : editor::InspectorKind::Scene;
  tk::Node inspector = fixed_size(
      column(0.0f).with_child(panels::inspector::build_inspector(state, kind)).with_id("fixed_inspector"),
      kSideColumnWidth, 0);
  return partials::wrap_in_themed_panel(state, std::move(inspector))
      .with_id("fixed_inspector_panel")
      .with_grow(false, true);
}

}  // namespace

tk::Node docked_view(const core::state::State& state, const tk::Theme& theme, const BetaNotice& beta) {
  // The settings are read once, so that all the choices below rest on the same values.
  const Arrangement a = read_arrangement(state);
  const bool fixed = a.fixed != settings::FixedInspector::None;
  const bool inspector_left = a.side == settings::InspectorBarSide::Left;

  std::optional<tk::Node> shortcuts;
  if (a.shortcuts) {
    // The move and rotate buttons act on the stencil the active tool lays
    // over the viewport.
    const bool stencil = core::state::viewport::stencil_overlay_active(state.editor.tools.active);
    shortcuts = partials::build_shortcut_panel(state, a.touch_toggle, stencil).with_grow(false, true);
  }
  std::optional<tk::Node> fixed_panel;
  // Built only when a fixed inspector is set; otherwise the optional stays empty and add skips it.
  if (fixed) fixed_panel = fixed_inspector_panel(state, a.fixed);

  // Left to right. The shortcuts sit on the side of the non-dominant hand;
  // the inspectors keep their order relative to the main panel.
  std::vector<tk::Node> children;
  // The node is moved out but the optional still counts as filled, so adding the same one twice
  // would place an emptied node. Each path below adds each at most once.
  auto add = [&](std::optional<tk::Node>& node) {
    if (node) children.push_back(std::move(*node));
  };
  // Separators follow the settings' flags, not the optionals, so the flag passed must belong to
  // the panel beside the line.
  auto separator_if = [&](bool present) {
    if (present) children.push_back(vertical_separator());
  };
  // With everything shown and a right-handed user the row is shortcuts, line, fixed inspector,
  // line, main inspector, main panel. With the bar on the right and a left-handed user it is the
  // mirror image.
  if (inspector_left) {
    if (!a.left_handed) {
      add(shortcuts);
      separator_if(a.shortcuts);
    }
    add(fixed_panel);
    separator_if(fixed);
    children.push_back(main_inspector_panel(state));
    children.push_back(main_panel(state, theme, beta));
    // Here the shortcuts stand next to the main panel, not an inspector, so they get no line; the
    // same holds for a right-handed user with the bar on the right.
    if (a.left_handed) add(shortcuts);
  } else {
    if (!a.left_handed) add(shortcuts);
    children.push_back(main_panel(state, theme, beta));
    children.push_back(main_inspector_panel(state));
    // On this side the line comes before the fixed inspector, since it must fall between the two
    // inspectors.
    separator_if(fixed);
    add(fixed_panel);
    if (a.left_handed) {
      separator_if(a.shortcuts);
      add(shortcuts);
    }
  }

  auto box = std::make_unique<tk::Flexbox>(std::uint8_t{0});
  // Leaves a gap of one pixel between neighbours, the separator lines included.
  box->spacing = tk::LengthSpec{tk::kLuPixel, 0};
  tk::Node layout(std::move(box));
  layout.children = std::move(children);
  // The container grows both ways to fill the window; within it the main panel is the child that
  // grows in width, while the inspectors and shortcuts grow only in height.
  return std::move(layout).with_id("main_layout_container").with_grow(true, true);
}

}  // namespace ui::view
