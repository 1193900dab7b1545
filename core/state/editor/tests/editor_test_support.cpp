/*
 * Gives the editor tests a recording host, a fixture that drives the editor, and builders for
 * small models and image files. An action enters through `dispatch`, which hands it to `apply`
 * with the fixture's context; calls the editor makes on its host end up as counters and lists in
 * `FakeHost`. Undo and redo go through the history directly and work on the same model and
 * notifications, so a test can compare the state before and after. The builders return plain
 * values that a test puts into the model itself.
 */
#include "editor_test_support.hpp"

namespace editor_test {

// ---------------------------------------------------------------------------
// FakeHost

FakeHost::FakeHost() = default;
FakeHost::~FakeHost() = default;

void FakeHost::mark_runtime_viewports_for_redraw() { ++viewport_marks; }
// The conditional yields one of the two counters as an lvalue, so a call raises exactly one of
// them.
void FakeHost::refresh_viewports(bool full) { ++(full ? full_refreshes : redraw_refreshes); }
void FakeHost::sync_viewport_states() { ++viewport_syncs; }

void FakeHost::release_viewport_content_resources(std::size_t panel, core::model::ViewportSceneContent content) {
  released_content.emplace_back(panel, content);
}

void FakeHost::frame_panel_cameras(std::span<const std::optional<mathlib::data::bvh::Aabb>> boxes) {
  // The span only views the caller's boxes, so they are copied into a list that outlives the call.
  framings.emplace_back(boxes.begin(), boxes.end());
}

void FakeHost::set_environment(const EnvironmentPicture& picture) {
  ReceivedEnvironment e{picture.width, picture.height, {}, picture.processing};
  // Pixels are stored row by row, so pixel (x, y) lands at `y * width + x`: in a picture 2 wide,
  // (1, 1) is entry 3.
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) e.pixels.push_back(picture.pixel(x, y));
  environments.push_back(std::move(e));
}

void FakeHost::set_tool_asset_slot(std::uint8_t slot, const AssetRef& asset) {
  tool_slots_set.emplace_back(slot, asset.id);
}
void FakeHost::clear_tool_asset_slot(std::uint8_t slot) { tool_slots_cleared.push_back(slot); }
void FakeHost::reset_stencil_position() { ++stencil_position_resets; }
void FakeHost::reset_stencil_rotation() { ++stencil_rotation_resets; }
void FakeHost::reset_stencil_scale() { ++stencil_scale_resets; }
void FakeHost::render_display(GpuAccess&) {
  ++display_renders;
  // The counter is raised before the hook runs, so a hook that reads it already sees the current
  // step included. `refresh` keeps the same order.
  if (on_render_display) on_render_display();
}

std::optional<ViewportRayCamera> FakeHost::viewport_ray_camera(std::size_t panel) const {
  return panel == 0 ? panel0_view : std::nullopt;
}

void FakeHost::refresh() {
  ++refreshes;
  if (on_refresh) on_refresh();
}

std::optional<mathlib::IVec2> FakeHost::viewport_render_size(std::size_t panel) const {
  if (panel >= render_sizes.size()) return std::nullopt;
  return render_sizes[panel];
}

std::optional<ToolKind> FakeHost::tool_kind_of(const core::state::tool::ToolPreset& tool) const {
  // The lookup goes by address and never reads the tool, because instances from `make_tool` have
  // no real `ToolPreset` behind them.
  auto it = tool_kinds.find(&tool);
  if (it == tool_kinds.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<core::state::tool::ToolPreset> FakeHost::make_tool(ToolKind kind) {
  auto owner = std::make_shared<int>(0);
  // The aliasing constructor shares ownership of the `int` while pointing at it under the tool
  // type. This gives a distinct address for as long as the tool is held, but the pointer must not
  // be dereferenced.
  std::shared_ptr<core::state::tool::ToolPreset> tool(owner, reinterpret_cast<core::state::tool::ToolPreset*>(owner.get()));
  // Assigning through the index also replaces an entry left by a released tool whose address has
  // been used again.
  tool_kinds[tool.get()] = kind;
  return tool;
}

GpuAccess* fake_gpu() {
  // Being static, the token gives the same non-null address on each call, so tests can tell "with
  // GPU" from the null default of `dispatch`.
  static int token = 0;
  return reinterpret_cast<GpuAccess*>(&token);
}

// ---------------------------------------------------------------------------
// EditorTest

EditorTest::EditorTest() = default;
EditorTest::~EditorTest() = default;

void EditorTest::dispatch(EditorAction action, GpuAccess* gpu) { apply(ctx, std::move(action), gpu); }

void EditorTest::undo(std::uint64_t steps) {
  core::state::history::HistoryTarget target{model, &readers, &notifications};
  // A failed assertion leaves only this helper; the calling test goes on with its next line.
  ASSERT_TRUE(history.undo(steps, target));
}

void EditorTest::redo(std::uint64_t steps) {
  core::state::history::HistoryTarget target{model, &readers, &notifications};
  ASSERT_TRUE(history.redo(steps, target));
}

std::size_t EditorTest::undo_count() const { return history.undo_steps().size(); }

std::string EditorTest::last_label() const {
  return history.undo_steps().empty() ? std::string() : std::string(history.undo_steps().back()->name());
}

void EditorTest::clear_notifications() {
  std::vector<application::notification::Notification> expired;
  // The latest time the clock can express lies past any deadline, so nothing has to wait for real
  // time. What is taken off the list goes to `expired` and is dropped on return.
  notifications.expire(std::chrono::steady_clock::time_point::max(), expired);
}

std::vector<std::string> EditorTest::messages() const {
  std::vector<std::string> out;
  for (const auto& n : notifications.snapshot()) out.push_back(n.message);
  return out;
}

bool EditorTest::posted(const std::string& message) const {
  auto all = messages();
  return std::find(all.begin(), all.end(), message) != all.end();
}

std::string EditorTest::last_message() const {
  auto all = messages();
  return all.empty() ? std::string() : all.back();
}

std::vector<application::notification::NotificationKind> EditorTest::kinds() const {
  std::vector<application::notification::NotificationKind> out;
  for (const auto& n : notifications.snapshot()) out.push_back(n.kind);
  return out;
}

void EditorTest::add_custom_domain(std::string name, CanvasFormat format, DomainUsage usage) {
  // The domain is pushed straight into the model, so it leaves no undo step for a test to
  // discount.
  model.domains.custom.push_back(Domain::make(name, format, usage));
}

// ---------------------------------------------------------------------------
// Small models and files

CanvasStorage uniform_canvas(PixelKind kind, std::int32_t width, std::int32_t height, Color c) {
  return canvas_of(kind, width, height, [&](std::int32_t, std::int32_t) { return c; });
}

CanvasLayer layer_of(std::string name, std::int32_t width, std::int32_t height, std::vector<DomainStorage> storages) {
  CanvasLayer l;
  l.name = std::move(name);
  l.resolution = {width, height};
  l.domain_storages = std::move(storages);
  return l;
}

TextureSet set_of(std::vector<CanvasLayer> layers, std::optional<std::size_t> active) {
  TextureSet t;
  t.name = "Set";
  t.reference_resolution = {64, 64};
  t.layers = std::move(layers);
  t.active_layer_idx = active;
  return t;
}

core::model::TriangleMesh strip_mesh(std::size_t triangles) {
  std::vector<mathlib::Vec3> positions;
  std::vector<std::uint32_t> indices;
  std::vector<mathlib::Vec2> uvs;
  std::vector<mathlib::Vec3> normals;
  std::vector<mathlib::Vec4> tangents;
  for (std::size_t t = 0; t < triangles; ++t) {
    const auto x = static_cast<float>(t);
    for (const mathlib::Vec3 p : {mathlib::Vec3{x, 0, 0}, mathlib::Vec3{x + 1, 0, 0}, mathlib::Vec3{x, 1, 0}}) {
      // The index is taken before the position is pushed, when the size still equals the new
      // vertex's number. Triangle 2 therefore uses indices 6, 7 and 8, and no vertex is shared.
      indices.push_back(static_cast<std::uint32_t>(positions.size()));
      positions.push_back(p);
      // The second corner of triangle 1 is (2, 0, 0) and gets UV (0.25, 0). Up to 8 triangles stay
      // within the 0 to 1 range.
      uvs.push_back({p.x / 8, p.y / 8});
      normals.push_back({0, 0, 1});
      tangents.push_back({1, 0, 0, 1});
    }
  }
  core::model::TriangleMesh mesh;
  mesh.positions = core::model::SharedArray<mathlib::Vec3>(std::move(positions));
  mesh.indices = core::model::SharedArray<std::uint32_t>(std::move(indices));
  mesh.uvs = core::model::SharedArray<mathlib::Vec2>(std::move(uvs));
  mesh.normals = core::model::SharedArray<mathlib::Vec3>(std::move(normals));
  mesh.tangents = core::model::SharedArray<mathlib::Vec4>(std::move(tangents));
  return mesh;
}

core::model::MeshSurface surface_of(std::string name, std::size_t triangles) {
  auto s = core::model::MeshSurface::make(strip_mesh(triangles));
  s.name = std::move(name);
  return s;
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  // Binary mode keeps line-ending translation away from the bytes, and truncation drops what the
  // file held before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

filesys::PersistentFile write_picture(const std::filesystem::path& path, const scene_ir::scene::IrTexture& picture,
                                      duviraza::image::ImageFormat format, bool high) {
  auto file = filesys::PersistentFile::file_system(path);
  // `EXPECT_TRUE` is used because the fatal `ASSERT_` macros need a function returning void. On
  // failure the test is marked and the file is still returned.
  EXPECT_TRUE(duviraza::image::export_image(picture, file, format, high).has_value()) << path;
  return file;
}

scene_ir::scene::IrTexture read_picture(const std::filesystem::path& path) {
  auto read = duviraza::image::load_image_file(filesys::PersistentFile::file_system(path), false);
  EXPECT_TRUE(read.has_value()) << path;
  return read ? std::move(*read) : scene_ir::scene::IrTexture{};
}

std::vector<std::string> names_of(const TextureSet& set) {
  std::vector<std::string> out;
  for (const auto& l : set.layers) out.push_back(l.name);
  return out;
}

AssetRef listed_asset(const core::state::asset::AssetLibrary& library, std::size_t folder, std::string_view name) {
  const auto* entry = core::state::asset::fixture::find_entry(library, folder, name);
  EXPECT_NE(entry, nullptr) << name;
  // The expectation above does not stop the function, so the null entry has to be caught before
  // its id is read.
  if (!entry) return {};
  return AssetRef{filesys::make_shared_path(std::string(name)), entry->id, static_cast<std::uint8_t>(entry->kind)};
}

}  // namespace editor_test
