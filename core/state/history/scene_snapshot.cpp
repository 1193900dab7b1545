/*
 * Copies the names, flags, indices, blend settings and symmetry of a model into plain records,
 * writes them as one MessagePack value, and later puts them back by position. Saving runs from
 * capture_scene through write_scene_recorder_data into the entry's file; restoring runs through
 * decode_scene_snapshot to apply_scene_snapshot, which checks indices before its first write to
 * the model. The field tables tie both directions together: their order gives the numbers the
 * reading switches use, and their names must match the written keys. A restore saves the present
 * scene before applying the old one, so the returned step can reverse it.
 */
#include "core/state/history/scene_snapshot.hpp"

#include "core/model/codec/blend_mode_codec.hpp"
#include "core/model/codec/byte_source.hpp"
#include "core/model/document/surface_writer.hpp"
#include "core/model/document/symmetry_reader.hpp"
#include "core/model/model.hpp"
#include "mathlib/utils/finite.hpp"

namespace core::state::history {

using codec::DecodeResult;
using codec::DecodeStatus;
using codec::EncodeStatus;
using codec::FieldPresence;
using codec::FieldSpec;
using codec::RecordShape;
using codec::ValueDecoder;
using codec::ValueEncoder;

namespace {

constexpr const char* kFileName = "scene.bin";

// Position in this table is the field number passed to the switch in read_scene_recorder_data. A
// new row placed second would make "surfaces" arrive as field 2, where the default branch would
// read it as texture sets.
constexpr FieldSpec kDataFields[] = {
    {"active_surface", FieldPresence::Optional}, {"surfaces"}, {"texture_sets"}};
constexpr RecordShape kDataShape{"struct SceneRecorderData", "struct SceneRecorderData with 3 elements", kDataFields};

constexpr FieldSpec kSurfaceFields[] = {{"name"},
                                        {"visibility_mute"},
                                        {"visibility_solo"},
                                        {"texture_set_idx", FieldPresence::Optional},
                                        {"symm_config"}};
constexpr RecordShape kSurfaceShape{"struct SceneRecorderSurfaceData",
                                    "struct SceneRecorderSurfaceData with 5 elements", kSurfaceFields};

constexpr FieldSpec kTextureSetFields[] = {
    {"name"}, {"active_layer_idx", FieldPresence::Optional}, {"layers"}};
constexpr RecordShape kTextureSetShape{"struct SceneRecorderTextureSetData",
                                       "struct SceneRecorderTextureSetData with 3 elements", kTextureSetFields};

constexpr FieldSpec kLayerFields[] = {{"name"}, {"blend_factor"}, {"visible"}, {"blend_mode"}};
constexpr RecordShape kLayerShape{"struct SceneRecorderLayerData", "struct SceneRecorderLayerData with 4 elements",
                                  kLayerFields};

// ---- writing ----------------------------------------------------------------

void write_optional_index(ValueEncoder& e, std::optional<std::size_t> index) {
  // Index 0 is a real position and is written as the number 0; only an empty optional becomes nil,
  // so "first item" and "no item" stay distinct in the file.
  if (index) (void)e.write_unsigned(*index);
  else (void)e.write_nil();
}

EncodeStatus write_count_header(ValueEncoder& e, std::size_t count) {
  // The array header holds a 32-bit count. 4294967295 elements still pass, while one more would be
  // cut to 0 by the cast below, so it is turned into an encoder failure instead.
  if (count > 0xffffffffu) return std::unexpected(e.fail_with_message("too many elements for one array"));
  return e.write_sequence_header(static_cast<std::uint32_t>(count));
}

// The map header announces the number of pairs before they follow. A fifth property therefore
// needs the 4 raised to 5, a row in kLayerFields and its own case in read_layer; with a wrong
// count, the reader would take later bytes for the wrong record.
void write_layer(ValueEncoder& e, const SceneRecorderLayerData& l) {
  (void)e.write_map_header(4);
  (void)e.write_key("name");
  (void)e.write_string(l.name);
  (void)e.write_float_field("blend_factor", l.blend_factor);
  (void)e.write_bool_field("visible", l.visible);
  (void)e.write_blend_mode_field(l.blend_mode);
}

void write_texture_set(ValueEncoder& e, const SceneRecorderTextureSetData& t) {
  (void)e.write_map_header(3);
  (void)e.write_key("name");
  (void)e.write_string(t.name);
  (void)e.write_key("active_layer_idx");
  write_optional_index(e, t.active_layer_idx);
  (void)e.write_key("layers");
  (void)write_count_header(e, t.layers.size());
  for (const auto& l : t.layers) write_layer(e, l);
}

void write_surface(ValueEncoder& e, const SceneRecorderSurfaceData& s) {
  (void)e.write_map_header(5);
  (void)e.write_key("name");
  (void)e.write_string(s.name);
  (void)e.write_bool_field("visibility_mute", s.visibility_mute);
  (void)e.write_bool_field("visibility_solo", s.visibility_solo);
  (void)e.write_key("texture_set_idx");
  write_optional_index(e, s.texture_set_idx);
  (void)e.write_key("symm_config");
  (void)core::model::document::write_symmetry_config(e, s.symm_config);
}

// ---- reading ----------------------------------------------------------------

DecodeStatus read_optional_index(ValueDecoder& d, std::optional<std::size_t>& out) {
  // Nil has to be ruled out before the number is read, since it is a valid value here and not an
  // error. It also clears whatever `out` held before.
  auto present = d.read_option_present();
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) {
    out.reset();
    return {};
  }
  auto v = d.read_usize();
  if (!v) return std::unexpected(std::move(v.error()));
  out = static_cast<std::size_t>(*v);
  return {};
}

DecodeStatus read_text(ValueDecoder& d, std::string& out) {
  auto v = d.read_string();
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

DecodeStatus read_flag(ValueDecoder& d, bool& out) {
  auto v = d.read_bool();
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

// A list of records read by `read_one` into `out`.
template <typename T, typename ReadOne>
DecodeStatus read_records(ValueDecoder& d, std::vector<T>& out, ReadOne read_one) {
  // Clearing first makes the result hold only what this list contains. Each element is read into a
  // fresh value and appended only once complete, so a failing element ends the read without being
  // added.
  out.clear();
  return d.read_list(
      "a sequence", sizeof(T),
      [&](ValueDecoder& inner) -> DecodeStatus {
        T value;
        if (auto r = read_one(inner, value); !r) return r;
        out.push_back(std::move(value));
        return {};
      },
      [&](std::size_t n) { out.reserve(n); });
}

DecodeStatus read_layer(ValueDecoder& d, SceneRecorderLayerData& l) {
  return d.read_record(kLayerShape, [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
    switch (field) {
      case 0: return read_text(inner, l.name);
      case 1: {
        auto v = inner.read_f32();
        if (!v) return std::unexpected(std::move(v.error()));
        // As the document reader holds it: an opacity outside [0, 1] would
        // take the layers below away.
        l.blend_factor = mathlib::held_unit(*v);
        return {};
      }
      case 2: return read_flag(inner, l.visible);
      // The default branch stands for field 3, "blend_mode", the last row of kLayerFields.
      default: {
        auto v = codec::read_blend_mode(inner);
        if (!v) return std::unexpected(std::move(v.error()));
        l.blend_mode = *v;
        return {};
      }
    }
  });
}

DecodeStatus read_texture_set(ValueDecoder& d, SceneRecorderTextureSetData& t) {
  return d.read_record(
      kTextureSetShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return read_text(inner, t.name);
          case 1: return read_optional_index(inner, t.active_layer_idx);
          default: return read_records(inner, t.layers, read_layer);
        }
      },
      [&](std::size_t) { t.active_layer_idx.reset(); });
}

DecodeStatus read_surface(ValueDecoder& d, SceneRecorderSurfaceData& s) {
  return d.read_record(
      kSurfaceShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return read_text(inner, s.name);
          case 1: return read_flag(inner, s.visibility_mute);
          case 2: return read_flag(inner, s.visibility_solo);
          case 3: return read_optional_index(inner, s.texture_set_idx);
          default: {
            auto v = core::model::document::read_symmetry_config(inner);
            if (!v) return std::unexpected(std::move(v.error()));
            s.symm_config = *v;
            return {};
          }
        }
      },
      [&](std::size_t) { s.texture_set_idx.reset(); });
}

// An absent index fits any list, even an empty one. With a count of 3, index 2 fits and 3 does
// not; with a count of 0, no present index fits.
bool fits(std::optional<std::size_t> index, std::size_t count) { return !index || *index < count; }

}  // namespace

SceneRecorderData capture_scene(const core::model::Model& model) {
  SceneRecorderData data;
  data.active_surface = model.surfaces.active_surface_idx;
  data.surfaces.reserve(model.surfaces.surfaces.size());
  // The braces fill the record in the order its members are declared. Mute and solo are both bool,
  // so exchanging them here or in the struct would still compile and silently swap the two flags.
  for (const auto& s : model.surfaces.surfaces)
    data.surfaces.push_back({s.name, s.visibility_mute, s.visibility_solo, s.texture_set_idx, s.symmetry});
  data.texture_sets.reserve(model.texture_sets.size());
  for (const auto& t : model.texture_sets) {
    SceneRecorderTextureSetData td{t.name, t.active_layer_idx, {}};
    td.layers.reserve(t.layers.size());
    // Layers are copied in list order without any identifier, so a layer's place in this list is
    // the sole link back to the model when the snapshot is applied.
    for (const auto& l : t.layers) td.layers.push_back({l.name, l.blend_factor, l.visible, l.blend_mode});
    data.texture_sets.push_back(std::move(td));
  }
  return data;
}

EncodeStatus write_scene_recorder_data(ValueEncoder& e, const SceneRecorderData& data) {
  (void)e.write_map_header(3);
  (void)e.write_key("active_surface");
  write_optional_index(e, data.active_surface);
  (void)e.write_key("surfaces");
  (void)write_count_header(e, data.surfaces.size());
  for (const auto& s : data.surfaces) write_surface(e, s);
  (void)e.write_key("texture_sets");
  (void)write_count_header(e, data.texture_sets.size());
  for (const auto& t : data.texture_sets) write_texture_set(e, t);
  // The encoder keeps its first failure and writes nothing after it.
  return e.end_sequence();
}

DecodeResult<SceneRecorderData> read_scene_recorder_data(ValueDecoder& d) {
  SceneRecorderData data;
  auto read = d.read_record(
      kDataShape,
      [&](ValueDecoder& inner, std::size_t field) -> DecodeStatus {
        switch (field) {
          case 0: return read_optional_index(inner, data.active_surface);
          case 1: return read_records(inner, data.surfaces, read_surface);
          default: return read_records(inner, data.texture_sets, read_texture_set);
        }
      },
      [&](std::size_t) { data.active_surface.reset(); });
  // An error drops the partly filled `data` with this function's scope, so the caller receives
  // either a complete snapshot or the error.
  if (!read) return std::unexpected(std::move(read.error()));
  return data;
}

DecodeResult<SceneRecorderData> decode_scene_snapshot(std::span<const std::uint8_t> bytes) {
  codec::MemorySource source(bytes);
  ValueDecoder decoder(source, {.human_readable = false});
  return read_scene_recorder_data(decoder);
}

bool apply_scene_snapshot(const SceneRecorderData& data, core::model::Model& model) {
  auto& surfaces = model.surfaces.surfaces;
  auto& sets = model.texture_sets;
  // Indices are checked against the lists as they will stand, so that a
  // damaged file can never leave an index that names nothing.
  if (!fits(data.active_surface, surfaces.size())) return false;
  // This covers every stored surface, including those past the end of the model's list. With 2
  // texture sets in the model, a stored index of 2 on any surface refuses the whole snapshot.
  for (const auto& s : data.surfaces)
    if (!fits(s.texture_set_idx, sets.size())) return false;
  // The active layer is compared with the layer count of the model's own set, because applying
  // neither adds nor removes layers. Stored sets without a counterpart are skipped, since their
  // index will not be used.
  for (std::size_t j = 0; j < data.texture_sets.size() && j < sets.size(); ++j)
    if (!fits(data.texture_sets[j].active_layer_idx, sets[j].layers.size())) return false;

  // All checks are behind this point. Moving one of them below it could return false with the
  // model already half changed.
  model.surfaces.active_surface_idx = data.active_surface;
  // The loop stops at the shorter list: with 3 stored surfaces and 2 in the model, the first two
  // are updated and the third is ignored. In the opposite case the model's extra surface keeps its
  // values.
  for (std::size_t i = 0; i < data.surfaces.size() && i < surfaces.size(); ++i) {
    const auto& stored = data.surfaces[i];
    auto& s = surfaces[i];
    s.name = stored.name;
    s.visibility_mute = stored.visibility_mute;
    s.visibility_solo = stored.visibility_solo;
    s.texture_set_idx = stored.texture_set_idx;
    s.symmetry = stored.symm_config;
  }
  for (std::size_t j = 0; j < data.texture_sets.size() && j < sets.size(); ++j) {
    const auto& stored = data.texture_sets[j];
    auto& t = sets[j];
    t.name = stored.name;
    t.active_layer_idx = stored.active_layer_idx;
    for (std::size_t k = 0; k < stored.layers.size() && k < t.layers.size(); ++k) {
      const auto& sl = stored.layers[k];
      auto& l = t.layers[k];
      l.name = sl.name;
      l.blend_factor = sl.blend_factor;
      l.visible = sl.visible;
      l.blend_mode = sl.blend_mode;
    }
  }
  return true;
}

std::expected<void, FileError> write_scene_snapshot(const HistoryEntry& entry, const core::model::Model& model) {
  // The scene is captured inside the callback, so the copy is made only when the value is actually
  // being encoded and is gone once encoding ends.
  return write_snapshot_value(entry, kFileName,
                              [&](ValueEncoder& e) { return write_scene_recorder_data(e, capture_scene(model)); });
}

std::expected<std::unique_ptr<SceneRecorder>, FileError> SceneRecorder::make(HistoryEntry entry,
                                                                             const core::model::Model& model) {
  // The entry is moved into the recorder only after the write succeeded; on failure it must still
  // be intact here so that discard_entry can remove its folder.
  if (auto written = write_scene_snapshot(entry, model); !written) {
    discard_entry(entry);
    return std::unexpected(written.error());
  }
  return std::make_unique<SceneRecorder>(std::move(entry));
}

// The order matters: the current scene is written while `entry` still owns its folder and before
// the model changes. Written after the apply, the inverse would hold the restored scene and undo
// nothing. The old scene is read from `entry_`, this step's own folder, and the inverse is
// returned whether or not it could be applied.
std::unique_ptr<HistoryRecorder> SceneRecorder::restore(HistoryEntry entry, HistoryTarget& target) const {
  (void)write_scene_snapshot(entry, target.model);
  auto inverse = std::make_unique<SceneRecorder>(std::move(entry));
  const auto bytes = read_snapshot_file(entry_, kFileName);
  if (auto data = decode_scene_snapshot(bytes)) (void)apply_scene_snapshot(*data, target.model);
  return inverse;
}

}  // namespace core::state::history
