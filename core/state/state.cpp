// The core state's parts, the editor's entry and the toolkit's application
// state operations that need no more than a few lines each. The message
// handler, the shortcuts and the post-action pass have files of their own.

#include "core/state/state.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <variant>

#include "application/settings/system_settings.hpp"
#include "application/settings/theme_settings.hpp"
#include "core/state/editor/dispatcher.hpp"
#include "core/state/editor/interaction_modal_op.hpp"
#include "core/state/editor/panel_op.hpp"
#include "core/state/gpu_access.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/display_blit.hpp"
#include "core/state/viewport/framing.hpp"
#include "core/state/viewport/update_step.hpp"
#include "core/state/viewport/viewport.hpp"
#include "filesys/resource_folder.hpp"
#include "filesys/user_folders.hpp"
#include "product/product.hpp"
#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace core::state {

namespace tk = toolkit::core;
using editor::EditorAction;

StartEnvironment StartEnvironment::program() {
  StartEnvironment env;
  env.data_dir = [] { return filesys::user_data_dir(); };
  env.config_dir = [] { return filesys::user_config_dir(); };
  env.resource_dir = filesys::find_assets_dir();
  env.print_line = [](std::string_view line) { tk::print_line(tk::Stream::Out, line); };
  env.preferred_languages = [] { return application::settings::system_preferred_languages(); };
  return env;
}

State::State(StartEnvironment environment)
    : notifications(std::make_shared<application::notification::Notifications>()),
      document(std::string(product::Product::get().document_extension), notifications),
      assets(asset::AssetLibrary::create()),
      dark_theme(std::make_shared<tk::Theme>(tk::Theme::dark())),
      light_theme(std::make_shared<tk::Theme>(tk::Theme::light())),
      environment_(std::move(environment)) {
  model = core::model::Model::make_empty();
  load_builtin_presets();
}

State::~State() = default;

std::string State::interface_text(std::string_view key) const {
  return environment_.interface_text ? environment_.interface_text(key) : std::string(key);
}

editor::EditorContext State::editor_context() {
  return editor::EditorContext{model, history, *notifications, editor, assets, *this};
}

void State::end_tool_stroke() {
  editor::EditorContext ctx = editor_context();
  editor::finish_tool_stroke(ctx);
}

void State::apply(EditorAction action, editor::GpuAccess* gpu) {
  editor::EditorContext ctx = editor_context();
  editor::apply(ctx, std::move(action), gpu);
}

// ---------------------------------------------------------------------------
// Frame

tk::TickOutcome State::tick(double dt_seconds, const tk::TrackList& tracks) {
  tk::TickOutcome out;
  // Work the document controller was left with (the handler runs it at
  // once; this catches what was set between frames).
  using Kind = document::DocumentControllerState::Kind;
  const Kind pending = document.state().kind();
  if (pending == Kind::Save || pending == Kind::Open || pending == Kind::New) {
    end_tool_stroke();
    run_document_work();
    out.rebuild_every_layer = true;
  }
  // What arrived in the background since the interface was built: the
  // lists of folders whose scan ended, textures the GPU preparation made.
  if (assets.update_folders()) out.rebuild_every_layer = true;
  if (std::exchange(render.interface_textures_made, false)) out.rebuild_every_layer = true;
  bool changed = notifications->expire(std::chrono::steady_clock::now(), dismissed_notifications);
  // The panels' camera travels and inertia; selection flashes fade; frames
  // go on until the environment is processed.
  const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(dt_seconds));
  // The pointer tracks tell the controllers which presses still hold: a
  // widget drag or a touch whose release never arrived ends here.
  const camera::PointerTrackTable table{tracks, std::chrono::steady_clock::now()};
  auto& panels = model.layout.panels;
  for (std::size_t i = 0; i < panels.size() && i < render.viewports.size(); ++i)
    changed = viewport::tick_panel_camera(panels[i], render.viewports[i], model, table, step) || changed;
  // The CPU texels of what moved or was painted since the last blit.
  editor::GpuAccess gpu{render_hooks};
  changed = display_blit(gpu) || changed;
  changed = viewport::update_render_state(render, model, static_cast<float>(dt_seconds)) || changed;
  out.redraw = changed;
  return out;
}

void State::poll_events(tk::MessageList& queue) {
  if (!assets.thumbnails.take_updated()) return;
  environment_.print_line("Emitting AssetManagerThumbnailsUpdated message");
  queue.push_back(editor::box_editor_action(editor::AssetManagerThumbnailsUpdated{}));
}

bool State::is_commit(const tk::Message& m) const {
  if (const auto* change = tk::message_cast<toolkit::widget::PropertyChange>(m)) return change->phase == 2;
  const EditorAction* action = editor::editor_action_of(m);
  if (!action) return true;
  switch (action->tag()) {
    case editor::kTagOf<editor::ViewportPointer>:
      return action->get_if<editor::ViewportPointer>()->sample.phase == static_cast<std::uint8_t>(tk::PointerPhase::Up);
    case editor::kTagOf<editor::ViewportGesture>:
    case editor::kTagOf<editor::ViewportCamera>:
    case editor::kTagOf<editor::ViewportCameraScroll>:
    case editor::kTagOf<editor::ViewportCameraKey>:
    case editor::kTagOf<editor::BeginModal>:
    case editor::kTagOf<editor::BeginModalAtCenter>:
    case editor::kTagOf<editor::TweakDrag>:
      return false;
    default:
      return true;
  }
}

void State::set_viewport_rect(const tk::ViewportRecord& r, const tk::TrackList& tracks) {
  (void)tracks;
  // A reference board is sized by its own drawing.
  const auto& panels = model.layout.panels;
  if (r.panel >= panels.size() || panels[r.panel].content == core::model::ViewportSceneContent::ReferenceBoard ||
      r.panel >= render.viewports.size())
    return;
  // The size the window shows: whole device pixels as the panel's shape
  // has them, back in logical units, as the panel's drawing sizes it.
  const auto side = [&](std::int64_t length) {
    const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, INT32_MIN, INT32_MAX));
    return viewport::logical_units(toolkit::draw::to_device(clamped, r.scale), r.scale);
  };
  viewport::Viewport& v = render.viewports[r.panel];
  const bool changed = v.set_display_size(side(std::int64_t{r.right} - r.left), side(std::int64_t{r.bottom} - r.top), r.scale);
  const bool texels_fit = v.cpu_texels.width == v.render_size.x && v.cpu_texels.height == v.render_size.y;
  if (!changed && texels_fit && v.gbuffer_refresh.borrow()->has_value()) return;
  viewport::queue_whole_viewport(v);
  // A camera at rest shows the panel from CPU texels of its new size at
  // once; a moving one gets them from the frame's update when it asks.
  const auto& controller = viewport::panel_runtime(model.layout.panels[r.panel]).controller;
  if (!std::holds_alternative<camera::controller::Idle>(controller.state)) return;
  v.ensure_targets();
  editor::GpuAccess gpu{render_hooks};
  display_blit(gpu);
}

void State::window_title(tk::Platform& platform) {
  platform.set_window_title("Quoda");
  if (!settings.settings) return;
  if (auto s = settings.settings->try_borrow()) {
    platform.set_pen_interface(static_cast<std::uint8_t>((*s)->system.tablet_api.get()));
  }
}

bool State::should_quit() const { return document.state().kind() == document::DocumentControllerState::Kind::Exit; }

std::optional<tk::PlatformRequest> State::take_pending() {
  if (pending_request) return std::exchange(pending_request, std::nullopt);
  auto file = std::exchange(editor.pending_file_share, std::nullopt);
  if (!file || !file->is_file_system()) return std::nullopt;
  return tk::ShareFileRequest{file->path()};
}

bool State::light_theme_chosen() const {
  using application::settings::ThemeVariant;
  if (!settings.settings) return false;
  auto s = settings.settings->try_borrow();
  if (!s) return false;
  const ThemeVariant variant = (*s)->theme.theme_variant.get();
  return variant == ThemeVariant::Light ||
         (variant == ThemeVariant::System && environment_.system_dark && !environment_.system_dark());
}

std::shared_ptr<const tk::Theme> State::theme() const {
  const bool light = light_theme_chosen();
  if (!settings.settings) return dark_theme;
  auto s = settings.settings->try_borrow();
  if (!s) return dark_theme;
  const std::shared_ptr<tk::Theme>& chosen = light ? light_theme : dark_theme;
  chosen->apply_spacing(static_cast<std::uint8_t>((*s)->theme.theme_spacing.get()));
  return chosen;
}

viewport::FrameUniformInputs State::frame_uniform_inputs() const {
  // The tools' kinds reach the frame uniforms with the tool states.
  return viewport::FrameUniformInputs{std::nullopt, light_theme_chosen()};
}

// ---------------------------------------------------------------------------
// What the editor asks of the state. The runtime viewports draw their scene
// afresh every frame, so there is no dirty region to mark yet; the tools'
// asset slots come with the tools.

void State::mark_runtime_viewports_for_redraw() {
  for (auto& v : render.viewports) v.tool_blit_ready = false;
  // The canvases changed as a whole (undo, redo, another document): the
  // viewports show them afresh, the material textures included.
  viewport::invalidate_viewport_displays(render.viewports, model.texture_sets);
}
void State::refresh_viewports(bool full) { viewport::refresh_viewports(render.viewports, full); }
std::optional<editor::ViewportRayCamera> State::viewport_ray_camera(std::size_t panel) const {
  if (panel >= render.viewports.size()) return std::nullopt;
  const auto& viewport = render.viewports[panel];
  return editor::ViewportRayCamera{viewport.render_camera, viewport.render_size};
}

// The bracket keys' radius step and a panel's switch of projection measure
// the panel by this size.
std::optional<mathlib::IVec2> State::viewport_render_size(std::size_t panel) const {
  if (panel >= render.viewports.size()) return std::nullopt;
  return render.viewports[panel].render_size;
}

void State::sync_viewport_states() { viewport::sync_viewports_with_layout(model.layout, render.viewports); }
void State::release_viewport_content_resources(std::size_t panel, core::model::ViewportSceneContent content) {
  if (panel < render.viewports.size()) viewport::release_content_resources(render.viewports[panel], content);
}
void State::frame_panel_cameras(std::span<const std::optional<mathlib::data::bvh::Aabb>> boxes) {
  viewport::frame_panel_cameras(model, render.viewports, boxes);
}
void State::set_environment(const editor::EnvironmentPicture& picture) {
  // The picture's reader lives only for this call: the pixels are read now.
  std::vector<mathlib::Vec4> pixels;
  pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (std::uint32_t row = 0; row < picture.height; ++row)
    for (std::uint32_t column = 0; column < picture.width; ++column) pixels.push_back(picture.pixel(column, row));
  core::render::IblSettings settings;
  if (picture.processing.prefiltered_mip_count != 0) settings.prefiltered_mip_count = picture.processing.prefiltered_mip_count;
  settings.prefiltered_size = picture.processing.prefiltered_size;
  settings.sample_count = picture.processing.sample_count;
  settings.blur_sigma = picture.processing.blur_sigma;
  // The previous environment and its GPU resources go with the assignment.
  render.environment = core::render::Environment::from_equirect({picture.width, picture.height, pixels}, settings);
}
namespace {

// The slot kind of a slot byte: 1 to 3 name their kinds, any other byte the
// colour image slot.
tool::AssetSlotKind slot_kind_of(std::uint8_t slot) {
  return slot >= 1 && slot <= 3 ? static_cast<tool::AssetSlotKind>(slot) : tool::AssetSlotKind::ColorImage;
}

// Runs `edit` on the selected tool's asset slots under its write lock, taken
// without waiting (a busy tool drops the edit); nothing without a selected
// tool or for a tool without slots. The selected tool, not the active one:
// the slot selectors are built from the inspector, which shows the selected
// tool also while an override (a held Smooth, hold-to-sample) is active, and
// a slot picked there belongs to the tool it was picked for.
template <class Edit>
void edit_selected_slots(editor::ToolChoice& tools, Edit edit) {
  const editor::ToolChoice::ToolRef tool = tools.selected;
  if (!tool) return;
  std::unique_lock lock(tool->lock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (tool::AssetSlots* slots = tool->options.asset_slots()) edit(*slots);
}

}  // namespace

void State::set_tool_asset_slot(std::uint8_t slot, const editor::AssetRef& asset) {
  const asset::AssetEntry entry{
      asset.name ? model::SharedText(asset.name->generic_string()) : model::SharedText(), asset.id,
      static_cast<asset::AssetKind>(asset.kind)};
  edit_selected_slots(editor.tools, [&](tool::AssetSlots& slots) { slots.set(slot_kind_of(slot), tool::AssetSlot::of(entry)); });
  mark_runtime_viewports_for_redraw();
}

void State::clear_tool_asset_slot(std::uint8_t slot) {
  edit_selected_slots(editor.tools, [&](tool::AssetSlots& slots) { slots.set(slot_kind_of(slot), tool::AssetSlot{}); });
  mark_runtime_viewports_for_redraw();
}
void State::reset_stencil_position() {
  for (auto& v : render.viewports) v.stencil_offset = mathlib::Vec2{0.0f, 0.0f};
}
void State::reset_stencil_rotation() {
  for (auto& v : render.viewports) v.stencil_rotation = 0.0f;
}
void State::reset_stencil_scale() {
  for (auto& v : render.viewports) v.stencil_scale = 200.0f;
}
void State::render_display(editor::GpuAccess& gpu) { display_blit(gpu); }

bool State::display_blit(editor::GpuAccess& gpu) {
  viewport::DisplayBlitInputs inputs;
  if (settings.settings) {
    if (auto s = settings.settings->try_borrow())
      inputs.viewport_scale = static_cast<std::uint8_t>((*s)->performance.viewport_scale.get());
  }
  inputs.modal_active = editor.interaction != editor::InteractionState::Idle;
  inputs.content_bounds = [this](std::size_t panel) { return editor::content_bounds(model, panel); };
  inputs.print_line = [this](std::string_view line) { print_line(line); };
  // The GPU is held for the whole blit: its pick render waits for the device.
  std::optional<viewport::GpuLease> lease = gpu.gpu_state.try_lock_for_writing();
  if (lease) {
    inputs.device = lease->device;
    inputs.queue = lease->queue;
  }
  return viewport::render_display_blit(render, model, inputs);
}

void State::update_viewport(std::size_t panel) {
  bool vertical_tweak = false;
  if (settings.settings) {
    if (auto s = settings.settings->try_borrow())
      vertical_tweak = *(*s)->tool.modal_tweak_direction == settings::ModalTweakDirection::Vertical;
  }
  editor::EditorContext ctx = editor_context();
  viewport::ViewportUpdateSources sources{
      .model = model,
      .viewports = render.viewports,
      .assets = assets,
      .global_tool_state = editor.global_tool_state,
      .modal = editor.running_modal(),
      .stroke = editor.running_stroke(),
      .last_hover_pointer = editor.last_hover_pointer,
      .active_tool = editor.tools.active,
      .selected_tool = editor.tools.selected,
      .vertical_tweak = vertical_tweak,
      .radius_from_drag = [&ctx](const modal::ModalRuntime& m) { return editor::radius_from_drag(ctx, m); },
      .sample_reference_board = [&ctx](std::size_t p, mathlib::Vec2 at) {
        return editor::sample_reference_board(ctx, p, at.x, at.y);
      },
  };
  viewport::update_viewport(sources, panel);
}

}  // namespace core::state
