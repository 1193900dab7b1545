#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/state/asset/asset_library.hpp"
#include "duviraza/image/export.hpp"
#include "filesys/testing/temp_tree.hpp"

namespace core::state::asset::fixture {

using filesys::testing::slurp;
using filesys::testing::TempTree;

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(Rgba8, Rgba8) = default;
  friend void PrintTo(Rgba8 c, std::ostream* os) {
    *os << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
  }
};

// A farbfeld file (magic, big-endian width and height, 16-bit big-endian
// RGBA) of `pixels`, row by row; each 8-bit value v is stored as v * 257, so
// it decodes back to v exactly. The decoder recognises it by its magic, so
// it serves under any image extension.
inline std::string farbfeld(std::uint32_t width, std::uint32_t height, const std::vector<Rgba8>& pixels) {
  std::string out = "farbfeld";
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  put32(width);
  put32(height);
  for (const Rgba8& p : pixels) {
    for (std::uint8_t v : {p.r, p.g, p.b, p.a}) {
      out.push_back(static_cast<char>(v));
      out.push_back(static_cast<char>(v));
    }
  }
  return out;
}

// A farbfeld image of one colour.
inline std::string farbfeld_fill(std::uint32_t width, std::uint32_t height, Rgba8 colour) {
  return farbfeld(width, height, std::vector<Rgba8>(static_cast<std::size_t>(width) * height, colour));
}

// The bytes of an image encoded by the export code (PNG, JPEG, OpenEXR).
inline std::string encoded(const scene_ir::scene::IrTexture& image, duviraza::image::ImageFormat format) {
  auto bytes = duviraza::image::encode_image(image, format, false);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline scene_ir::scene::IrTexture float_image(std::uint32_t width, std::uint32_t height, mathlib::Vec4 colour) {
  scene_ir::scene::IrTexture t;
  t.width = width;
  t.height = height;
  t.pixels.assign(static_cast<std::size_t>(width) * height, colour);
  return t;
}

// A library whose thumbnail requests go to `requests` and whose results come
// from `results` (the test plays the service thread).
struct HandServedLibrary {
  support::Receiver<ThumbnailRequest> requests;
  support::Sender<ThumbnailResult> results;
  AssetLibrary library;

  HandServedLibrary() : HandServedLibrary(support::make_channel<ThumbnailRequest>(), support::make_channel<ThumbnailResult>()) {}

 private:
  HandServedLibrary(std::pair<support::Sender<ThumbnailRequest>, support::Receiver<ThumbnailRequest>> req,
                    std::pair<support::Sender<ThumbnailResult>, support::Receiver<ThumbnailResult>> res)
      : requests(std::move(req.second)),
        results(std::move(res.first)),
        library(ThumbnailService(std::move(req.first), std::move(res.second))) {}
};

// Runs the per-frame folder step until no folder is scanning (a scan of a
// few small files takes milliseconds; the bound only keeps a broken scan
// from hanging the test run).
inline bool wait_until_loaded(AssetLibrary& library) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    library.update_folders();
    bool scanning = false;
    for (const auto& f : library.folders) scanning = scanning || !f.is_loaded();
    if (!scanning) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The loaded entry named `name` in folder `index`, or null.
inline const AssetEntry* find_entry(const AssetLibrary& library, std::size_t index, std::string_view name) {
  const auto* entries = library.folders.at(index).entries();
  if (!entries) return nullptr;
  for (const auto& e : *entries) {
    if (e.name.view() == name) return &e;
  }
  return nullptr;
}

}  // namespace core::state::asset::fixture
