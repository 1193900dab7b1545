/*
 * Rebuilds a viewport layout from the outside in: the layout record reads the panel list, and each
 * panel record reads its content, id, cameras and settings through their own readers. Each result
 * goes through store, which fills a holding variable or passes the error on. The Panel and the
 * PanelLayout are built in one step at the end, after their record has succeeded, so callers never
 * receive a partial one. Members that carry stamps wait in optionals until then.
 */
#include "core/model/document/layout_reader.hpp"

#include <optional>

#include "core/model/document/camera_reader.hpp"
#include "core/model/document/panel_settings_reader.hpp"
#include "core/model/document/reader_support.hpp"
#include "core/model/document/value_readers.hpp"

namespace core::model::document {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using detail::store;

namespace {

// The order gives the field numbers used in read_panel_layout: "panels" is 0 and "split_ratio" is
// 3, its default branch.
constexpr FieldSpec kLayoutFields[] = {{"panels"}, {"distribution"}, {"split_direction"}, {"split_ratio"}};
constexpr RecordShape kLayoutShape{"struct PanelLayout", "struct PanelLayout with 4 elements", kLayoutFields};
// The order gives the field numbers used in read_panel: "content" is 0, "settings_3d" is 5 and
// "settings_reference_board" is 7, its default branch.
constexpr FieldSpec kPanelFields[] = {{"content"},    {"id_hash"},     {"camera_3d"},   {"camera_2d"},
                                      {"camera_reference_board"},       {"settings_3d"}, {"settings_2d"},
                                      {"settings_reference_board"}};
constexpr RecordShape kPanelShape{"struct Panel", "struct Panel with 8 elements", kPanelFields};

// The stored fields of a panel while it is read. The settings records are
// held until the panel is complete and then moved into it, so that reading
// a panel draws no stamps besides those of the settings it reads.
struct PanelParts {
  // These starting values do not survive into a finished panel: each field is required, so a
  // successful read has replaced them.
  ViewportSceneContent content = ViewportSceneContent::Scene3d;
  std::uint64_t id_hash = 0;
  ViewportCamera3D camera_3d;
  ViewportCamera2D camera_2d;
  ViewportCamera2D camera_reference_board;
  std::optional<Scene3dPanelSettings> settings_3d;
  std::optional<Scene2dPanelSettings> settings_2d;
  std::optional<ReferenceBoardPanelSettings> settings_reference_board;
};

}  // namespace

DecodeResult<Panel> read_panel(ValueDecoder& d) {
  PanelParts p;
  auto read = d.read_record(kPanelShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0:
        return store(detail::read_unit_enum<ViewportSceneContent>(inner, detail::kViewportSceneContentShape), p.content);
      case 1: return store(inner.read_u64(), p.id_hash);
      case 2: return store(read_viewport_camera_3d(inner), p.camera_3d);
      case 3: return store(read_viewport_camera_2d(inner), p.camera_2d);
      // The reference board has the same kind of camera as the 2D view, so both use one reader and
      // differ only in the target.
      case 4: return store(read_viewport_camera_2d(inner), p.camera_reference_board);
      case 5: return store(read_scene3d_panel_settings(inner), p.settings_3d);
      case 6: return store(read_scene2d_panel_settings(inner), p.settings_2d);
      default: return store(read_reference_board_panel_settings(inner), p.settings_reference_board);
    }
  });
  // This return must stay ahead of the construction below. After a failed read the settings may
  // still be empty, and dereferencing an empty optional is undefined behaviour.
  if (!read) return std::unexpected(std::move(read.error()));
  // Every field is required, so the record rule has seen all three settings.
  return Panel{p.content,
               p.id_hash,
               std::move(p.camera_3d),
               std::move(p.camera_2d),
               std::move(p.camera_reference_board),
               std::move(*p.settings_3d),
               std::move(*p.settings_2d),
               std::move(*p.settings_reference_board),
               {}};
}

DecodeResult<std::vector<Panel>> read_panels(ValueDecoder& d) { return detail::read_list_of<Panel>(d, read_panel); }

DecodeResult<PanelLayout> read_panel_layout(ValueDecoder& d) {
  std::vector<Panel> panels;
  PanelDistribution distribution = PanelDistribution::Single;
  PanelSplitDirection split_direction = PanelSplitDirection::Horizontal;
  // Left empty rather than given a default, so that no tracked value is made before the stored
  // ratio has been read.
  std::optional<Tracked<float>> split_ratio;
  auto read = d.read_record(kLayoutShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return store(read_panels(inner), panels);
      case 1:
        return store(detail::read_unit_enum<PanelDistribution>(inner, detail::kPanelDistributionShape), distribution);
      case 2:
        return store(detail::read_unit_enum<PanelSplitDirection>(inner, detail::kPanelSplitDirectionShape),
                     split_direction);
      // The layout writer stores the ratio as an array of one float; read_scalar_or_vector takes
      // that form as well as a bare number.
      default: return store(codec::read_tracked(inner, read_scalar_or_vector), split_ratio);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // The ratio can be dereferenced here because its field is required and the failed case has
  // already returned.
  return PanelLayout{std::move(panels), distribution, split_direction, std::move(*split_ratio)};
}

}  // namespace core::model::document
