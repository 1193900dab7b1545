#pragma once

// Helpers of the editor tests: a core state made of the editor's parts over a
// fake host, undo and redo through the history, and small models made by
// code. The bodies live in editor_test_support.cpp: every editor test file
// includes this header, and inline bodies here (the fixture's members, the
// host's overrides) were compiled again in each of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "application/notification/notifications.hpp"
#include "duviraza/image/export.hpp"
#include "duviraza/image/load.hpp"
#include "core/model/model.hpp"
#include "core/state/asset/asset_library.hpp"
#include "core/state/asset/tests/asset_fixture.hpp"
#include "core/state/editor/dispatcher.hpp"
#include "core/state/editor/editor_context.hpp"
#include "core/state/history/document_snapshot_readers.hpp"
#include "core/state/history/history.hpp"
#include "core/state/history/tests/history_test_support.hpp"

namespace editor_test {

using namespace core::state::editor;
using core::model::CanvasFormat;
using core::model::Domain;
using core::model::DomainUsage;
using core::model::Model;
using core::model::TextureSet;
using core::model::layer::CanvasLayer;
using core::model::layer::CanvasStorage;
using core::model::layer::Color;
using core::model::layer::DomainStorage;
using core::model::layer::PixelKind;

/// An environment as the fake host received it: the picture's size and
/// pixels read through its reader, and the processing values.
struct ReceivedEnvironment {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<mathlib::Vec4> pixels;
  EnvironmentProcessing processing;
};

/// The core state's side of the editor's calls, counted and recorded.
struct FakeHost final : EditorHost {
  int viewport_marks = 0;
  int full_refreshes = 0;
  int redraw_refreshes = 0;
  int viewport_syncs = 0;
  std::vector<std::pair<std::size_t, core::model::ViewportSceneContent>> released_content;
  /// The boxes of every framing, in order.
  std::vector<std::vector<std::optional<mathlib::data::bvh::Aabb>>> framings;
  std::vector<ReceivedEnvironment> environments;
  std::vector<std::pair<std::uint8_t, std::uint64_t>> tool_slots_set;  // slot, asset id
  std::vector<std::uint8_t> tool_slots_cleared;
  int stencil_position_resets = 0;
  int stencil_rotation_resets = 0;
  int stencil_scale_resets = 0;
  int display_renders = 0;
  int refreshes = 0;
  /// Runs on every refresh when set (the tests' stand-in for the core
  /// state's post-action pass).
  std::function<void()> on_refresh;
  /// Runs on every display step when set: what the next frame would show
  /// is what the model and the marks hold then.
  std::function<void()> on_render_display;

  /// The viewport of panel 0, when set; no other panel has one.
  std::optional<ViewportRayCamera> panel0_view;
  /// Render sizes of the runtime viewports, by panel; a panel past the list
  /// has no viewport.
  std::vector<mathlib::IVec2> render_sizes;
  /// The kinds of the tool instances `make_tool` made.
  std::map<const core::state::tool::ToolPreset*, ToolKind> tool_kinds;

  FakeHost();
  ~FakeHost() override;

  void mark_runtime_viewports_for_redraw() override;
  void refresh_viewports(bool full) override;
  void sync_viewport_states() override;
  void release_viewport_content_resources(std::size_t panel, core::model::ViewportSceneContent content) override;
  void frame_panel_cameras(std::span<const std::optional<mathlib::data::bvh::Aabb>> boxes) override;
  void set_environment(const EnvironmentPicture& picture) override;
  void set_tool_asset_slot(std::uint8_t slot, const AssetRef& asset) override;
  void clear_tool_asset_slot(std::uint8_t slot) override;
  void reset_stencil_position() override;
  void reset_stencil_rotation() override;
  void reset_stencil_scale() override;
  void render_display(GpuAccess&) override;
  std::optional<ViewportRayCamera> viewport_ray_camera(std::size_t panel) const override;
  void refresh() override;
  std::optional<mathlib::IVec2> viewport_render_size(std::size_t panel) const override;
  std::optional<ToolKind> tool_kind_of(const core::state::tool::ToolPreset& tool) const override;

  /// A tool instance of `kind` (an opaque token: the editor only shares it
  /// and asks the host for its kind).
  std::shared_ptr<core::state::tool::ToolPreset> make_tool(ToolKind kind);
};

/// A stand-in for the frame's GPU access: the editor only passes its address on.
GpuAccess* fake_gpu();

/// The editor's parts of a core state, each test in its own temporary folder.
class EditorTest : public history_test::HistoryFolders {
 protected:
  Model model = Model::make_empty();
  core::state::history::History history;
  application::notification::Notifications notifications;
  EditorState editor;
  /// Its thumbnail requests are never answered; folder scans run on their
  /// own threads as in the program.
  core::state::asset::fixture::HandServedLibrary served;
  core::state::asset::AssetLibrary& assets = served.library;
  FakeHost host;
  EditorContext ctx{model, history, notifications, editor, assets, host};
  core::state::history::DocumentSnapshotReaders readers;

  EditorTest();
  ~EditorTest() override;

  void dispatch(EditorAction action, GpuAccess* gpu = nullptr);

  void undo(std::uint64_t steps = 1);
  void redo(std::uint64_t steps = 1);

  std::size_t undo_count() const;
  /// The label of the newest undo step ("" without one).
  std::string last_label() const;

  /// Empties the notification list.
  void clear_notifications();

  /// The messages of the listed notifications, in order.
  std::vector<std::string> messages() const;
  /// Whether a notification with this message is listed (an equal one
  /// posted again is not listed twice).
  bool posted(const std::string& message) const;
  /// The message of the newest notification ("" without one).
  std::string last_message() const;
  /// The kinds of the listed notifications, in order.
  std::vector<application::notification::NotificationKind> kinds() const;

  /// Adds a custom domain without going through the editor.
  void add_custom_domain(std::string name, CanvasFormat format, DomainUsage usage);
};

/// A canvas of `kind`, `width` x `height`, whose pixel (x, y) is `pixel(x, y)`
/// written by the pixel rules.
template <typename F>
CanvasStorage canvas_of(PixelKind kind, std::int32_t width, std::int32_t height, F pixel) {
  auto canvas = core::model::layer::Canvas::create(kind, width, height).value();
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      canvas.set_pixel(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y), pixel(x, y));
  return canvas;
}

/// A canvas of one colour.
CanvasStorage uniform_canvas(PixelKind kind, std::int32_t width, std::int32_t height, Color c);

/// A grey value as an opaque colour.
inline Color grey(float v) { return {v, v, v, 1.0f}; }

/// A layer named `name` of `width` x `height` with the given storages.
CanvasLayer layer_of(std::string name, std::int32_t width, std::int32_t height, std::vector<DomainStorage> storages);

/// A texture set named "Set" whose reference resolution is 64 x 64, with
/// `layers` and active layer `active`.
TextureSet set_of(std::vector<CanvasLayer> layers, std::optional<std::size_t> active = std::nullopt);

/// A mesh of `triangles` triangles in a strip along x (triangle t has the
/// corners (t, 0, 0), (t + 1, 0, 0), (t, 1, 0), its own three vertices)
/// with a UV per corner equal to the corner's x and y divided by 8.
core::model::TriangleMesh strip_mesh(std::size_t triangles);

/// A surface named `name` over `strip_mesh(triangles)`.
core::model::MeshSurface surface_of(std::string name, std::size_t triangles = 2);

/// Writes `bytes` to `path`.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

/// A `width` x `height` picture whose pixel (x, y), y from the top, is
/// `pixel(x, y)`.
template <typename F>
scene_ir::scene::IrTexture picture_of(std::uint32_t width, std::uint32_t height, F pixel) {
  scene_ir::scene::IrTexture t;
  t.width = width;
  t.height = height;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) t.pixels.push_back(pixel(x, y));
  return t;
}

/// Writes `picture` as an image file of `format` at `path` and returns the
/// file (16 bits a channel for PNG and floats for TIFF when `high`).
filesys::PersistentFile write_picture(const std::filesystem::path& path, const scene_ir::scene::IrTexture& picture,
                                      duviraza::image::ImageFormat format = duviraza::image::ImageFormat::Png,
                                      bool high = false);

/// The picture in the image file at `path`, read without premultiplying.
scene_ir::scene::IrTexture read_picture(const std::filesystem::path& path);

/// The names of the layers of `set`, bottom first.
std::vector<std::string> names_of(const TextureSet& set);

/// The action's form of the entry `name` that folder `folder` of `library`
/// lists, as the asset browser sends it (its name, id and kind); fails the
/// test and gives an empty one when the folder does not list it.
AssetRef listed_asset(const core::state::asset::AssetLibrary& library, std::size_t folder, std::string_view name);

}  // namespace editor_test
