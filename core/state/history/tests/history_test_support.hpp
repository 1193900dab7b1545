#pragma once

// Helpers of the history tests: a private temporary folder per test, a
// recorder kind of the tests' own, and small models made by code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "application/history/history_folder.hpp"
#include "core/model/codec/byte_sink.hpp"
#include "core/model/codec/compressed_sink.hpp"
#include "core/model/codec/value_encoder.hpp"
#include "core/model/model.hpp"
#include "core/state/history/history_recorder.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace history_test {

namespace fs = std::filesystem;
using namespace core::state::history;

/// Gives every test a temporary folder of its own, so that its history
/// folders live apart and go away with it.
class HistoryFolders : public ::testing::Test {
 protected:
  /// The folder of `entry`, whether it exists or not.
  static fs::path folder_of(const HistoryEntry& entry) {
    return application::history::HistoryFolder::root().value() / entry.folder;
  }
  static fs::path folder_of(const HistoryRecorder& recorder) { return folder_of(*recorder.entry()); }

  /// Makes "history" a plain file, so no entry folder can be created.
  static void block_history_folder() {
    const fs::path root = application::history::HistoryFolder::root().value();
    fs::remove_all(root);
    std::ofstream(root) << "not a folder";
  }
  static void unblock_history_folder() { fs::remove(application::history::HistoryFolder::root().value()); }

  filesys::testing::TmpdirOverride tmp_;
};

inline std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// What `write` encodes, as one Zstandard frame (the form of the "model" and
/// "layers" snapshot files).
inline std::vector<std::uint8_t> zstd_value(const std::function<void(core::model::codec::ValueEncoder&)>& write) {
  core::model::codec::MemorySink memory;
  core::model::codec::ZstdSink zstd(memory);
  core::model::codec::ValueEncoder e(zstd);
  write(e);
  EXPECT_TRUE(zstd.finish());
  return memory.take_bytes();
}

/// A layer named `name` with the given opacity, visibility and mode.
inline core::model::layer::CanvasLayer layer_named(std::string name, float blend_factor = 1.0f, bool visible = true,
                                                   mathlib::color::BlendMode mode = mathlib::color::BlendMode::Mix) {
  core::model::layer::CanvasLayer l;
  l.name = std::move(name);
  l.blend_factor = blend_factor;
  l.visible = visible;
  l.blend_mode = mode;
  return l;
}

/// A texture set named `name` holding layers named `layers`.
inline core::model::TextureSet texture_set(std::string name, std::vector<std::string> layers) {
  core::model::TextureSet t;
  t.name = std::move(name);
  for (auto& l : layers) t.layers.push_back(layer_named(std::move(l)));
  return t;
}

/// A surface of `triangles` triangles (no real geometry needed here).
inline core::model::MeshSurface surface_named(std::string name, std::size_t triangles = 0) {
  core::model::TriangleMesh mesh;
  mesh.indices = core::model::SharedArray<std::uint32_t>(std::vector<std::uint32_t>(triangles * 3, 0));
  auto s = core::model::MeshSurface::make(std::move(mesh));
  s.name = std::move(name);
  return s;
}

}  // namespace history_test
