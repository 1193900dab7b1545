// The shared image cache and the library's image lookups.
#include <gtest/gtest.h>

#include "asset_fixture.hpp"

// The tests' stand-in for the GPU texture the preparation makes.
struct core::state::asset::AssetCacheTexture {
  std::vector<std::uint8_t> bytes;
};

namespace core::state::asset {
namespace {
using namespace fixture;
namespace fs = std::filesystem;
using duviraza::image::ImageFormat;

AssetEntry entry_for(const fs::path& file, AssetKind kind) {
  return {SharedText(file.filename().string()), asset_id(file), kind};
}

filesys::SharedPath shared(const fs::path& p) { return filesys::make_shared_path(p); }

TEST(CacheImages, ColourIsPremultipliedAndGreyIsLuma) {
  TempTree tree;
  const auto colour = tree.file("c.png", farbfeld(2, 1, {{200, 100, 50, 128}, {255, 40, 30, 0}}));
  const auto grey = tree.file("g.png", farbfeld(2, 1, {{255, 255, 255, 0}, {10, 20, 30, 255}}));
  ImageCache cache;

  const auto c = cache.get_or_convert(entry_for(colour, AssetKind::Color), shared(colour));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size(), (mathlib::UVec2{2, 1}));
  EXPECT_EQ(c->sample_byte(0, 0), 100);
  // Divisions by 255 are multiplications by the float nearest 1/255.
  const float k = 1.0f / 255.0f;
  EXPECT_EQ(c->sample_rgba(0, 0), (mathlib::Vec4{100 * k, 50 * k, 25 * k, 128 * k}));
  EXPECT_EQ(c->sample_rgba(1, 0), (mathlib::Vec4{0, 0, 0, 0}));  // transparent keeps no colour

  const auto g = cache.get_or_convert(entry_for(grey, AssetKind::Grayscale), shared(grey));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->sample_byte(0, 0), 255);  // alpha is not used
  EXPECT_EQ(g->sample_byte(1, 0), 18);   // 0.299*10 + 0.587*20 + 0.114*30 = 18.15
  const float v = 18 * k;
  EXPECT_EQ(g->sample_rgba(1, 0), (mathlib::Vec4{v, v, v, 1.0f}));
}

TEST(CacheImages, HdrKeepsValuesAndDropsAlpha) {
  TempTree tree;
  scene_ir::scene::IrTexture sky = float_image(3, 1, {4.0f, 0.5f, 0.25f, 0.25f});
  sky.pixels[1] = {-2.0f, 1.0f, 0.0f, 0.0f};
  sky.pixels[2] = {0.5f, 0.0f, 0.0f, 1.0f};
  const auto file = tree.file("sky.exr", encoded(sky, ImageFormat::Exr));
  ImageCache cache;
  const auto h = cache.get_or_convert(entry_for(file, AssetKind::Hdr), shared(file));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->sample_rgba(0, 0), (mathlib::Vec4{4.0f, 0.5f, 0.25f, 1.0f}));
  EXPECT_EQ(h->sample_byte(0, 0), 255);
  EXPECT_EQ(h->sample_rgba(1, 0).x, -2.0f);
  EXPECT_EQ(h->sample_byte(1, 0), 0);
  EXPECT_EQ(h->sample_byte(2, 0), 127);  // 127.5 truncated
  EXPECT_FLOAT_EQ(h->aspect_ratio(), 3.0f);
}

TEST(CacheImages, AspectRatioAndFilesWithoutPicture) {
  TempTree tree;
  const auto wide = tree.file("w.png", farbfeld_fill(300, 200, {1, 2, 3, 255}));
  const auto empty = tree.file("e.png", "");
  const auto junk = tree.file("j.png", "junk");
  const auto toml = tree.file("t.toml", "a = 1\n");
  ImageCache cache;
  const auto w = cache.get_or_convert(entry_for(wide, AssetKind::Color), shared(wide));
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->aspect_ratio(), 1.5f);
  struct Row {
    const char* what;
    AssetEntry entry;
    filesys::SharedPath path;
  };
  const Row rows[] = {
      {"empty", entry_for(empty, AssetKind::Color), shared(empty)},
      {"undecodable", entry_for(junk, AssetKind::Grayscale), shared(junk)},
      {"missing", entry_for(tree / "no.png", AssetKind::Color), shared(tree / "no.png")},
      {"missing hdr", entry_for(tree / "no.exr", AssetKind::Hdr), shared(tree / "no.exr")},
      {"toml", entry_for(toml, AssetKind::Toml), shared(toml)},
      {"no path", entry_for(tree / "other.png", AssetKind::Color), nullptr},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(cache.get_or_convert(r.entry, r.path), nullptr) << r.what;
  }
  // Only the decoded image is held; nothing was cached for the others.
  EXPECT_EQ(cache.ids(), std::vector<std::uint64_t>{asset_id(wide)});
  // A cached image is found by its id alone, even without a path.
  EXPECT_EQ(cache.get_or_convert(entry_for(wide, AssetKind::Color), nullptr), w);
}

TEST(ImageCacheEviction, HoldsThirtyTwoImagesOldestInsertedFirstOut) {
  TempTree tree;
  std::vector<fs::path> files;
  for (int i = 0; i < 34; ++i) {
    files.push_back(tree.file("f" + std::to_string(i) + ".png", farbfeld_fill(1, 1, {std::uint8_t(i), 0, 0, 255})));
  }
  const auto get = [&](ImageCache& cache, int i) {
    return cache.get_or_convert(entry_for(files[i], AssetKind::Color), shared(files[i]));
  };
  ImageCache cache;
  const auto first = get(cache, 0);
  ASSERT_NE(first, nullptr);
  // A second ask gives the same image without reading the file again.
  fs::remove(files[0]);
  EXPECT_EQ(get(cache, 0), first);

  for (int i = 1; i < 32; ++i) ASSERT_NE(get(cache, i), nullptr);
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_EQ(get(cache, 0), first);  // a hit does not protect it
  ASSERT_NE(get(cache, 32), nullptr);
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_EQ(cache.ids().front(), asset_id(files[1]));
  EXPECT_EQ(get(cache, 0), nullptr);  // evicted, and its file is gone
  // The evicted image lives on with its holder.
  EXPECT_EQ(first->sample_byte(0, 0), 0);
  EXPECT_EQ(first->aspect_ratio(), 1.0f);

  // Asked again after eviction, an image is decoded anew and evicts the now
  // oldest.
  const auto second = get(cache, 1);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(get(cache, 33), nullptr);
  EXPECT_EQ(cache.ids().front(), asset_id(files[2]));
  const auto again = get(cache, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, second);
  EXPECT_EQ(cache.ids().front(), asset_id(files[3]));
  EXPECT_EQ(cache.ids().back(), asset_id(files[1]));
}

TEST(ImageCacheTextures, MadeOncePerEntryFromClampedBytesAndReleased) {
  TempTree tree;
  scene_ir::scene::IrTexture sky = float_image(2, 1, {4.0f, 0.5f, -1.0f, 0.0f});
  sky.pixels[1] = {0.999f, 0.0f, 1.0f, 1.0f};
  const auto hdr = tree.file("sky.exr", encoded(sky, ImageFormat::Exr));
  const auto colour = tree.file("c.png", farbfeld(1, 1, {{200, 100, 50, 128}}));
  ImageCache cache;
  ASSERT_NE(cache.get_or_convert(entry_for(hdr, AssetKind::Hdr), shared(hdr)), nullptr);
  ASSERT_NE(cache.get_or_convert(entry_for(colour, AssetKind::Color), shared(colour)), nullptr);
  EXPECT_EQ(cache.texture(asset_id(hdr)), nullptr);

  int made = 0;
  const auto make = [&](const CacheImage&, std::span<const std::uint8_t> bytes) {
    ++made;
    return std::make_shared<const AssetCacheTexture>(AssetCacheTexture{{bytes.begin(), bytes.end()}});
  };
  cache.make_textures(make);
  cache.make_textures(make);
  EXPECT_EQ(made, 2);
  const auto sky_texture = cache.texture(asset_id(hdr));
  ASSERT_NE(sky_texture, nullptr);
  // Clamped to 0..1, times 255, truncated; alpha is 1 for HDR images.
  EXPECT_EQ(sky_texture->bytes, (std::vector<std::uint8_t>{255, 127, 0, 255, 254, 0, 255, 255}));
  EXPECT_EQ(cache.texture(asset_id(colour))->bytes, (std::vector<std::uint8_t>{100, 50, 25, 128}));

  cache.release_textures();
  EXPECT_EQ(cache.texture(asset_id(hdr)), nullptr);
  EXPECT_EQ(cache.size(), 2u);
  cache.make_textures(make);
  EXPECT_EQ(made, 4);
}

TEST(ImageCacheTextures, AnInsertionWhileTheListIsInUseIsNotCached) {
  TempTree tree;
  const auto a = tree.file("a.png", farbfeld_fill(1, 1, {9, 9, 9, 255}));
  const auto b = tree.file("b.png", farbfeld_fill(1, 1, {1, 2, 200, 255}));
  ImageCache cache;
  ASSERT_NE(cache.get_or_convert(entry_for(a, AssetKind::Grayscale), shared(a)), nullptr);
  std::shared_ptr<const CacheImage> inner_hit, inner_new;
  cache.make_textures([&](const CacheImage&, std::span<const std::uint8_t>) {
    inner_hit = cache.get_or_convert(entry_for(a, AssetKind::Grayscale), shared(a));
    inner_new = cache.get_or_convert(entry_for(b, AssetKind::Color), shared(b));
    return std::shared_ptr<const AssetCacheTexture>();
  });
  EXPECT_NE(inner_hit, nullptr);
  ASSERT_NE(inner_new, nullptr);
  EXPECT_EQ(inner_new->sample_byte(0, 0), 1);
  EXPECT_EQ(cache.ids(), std::vector<std::uint64_t>{asset_id(a)});
}

TEST(AssetImages, LookupsUseTheNameTheScanListed) {
  TempTree tree;
  tree.file("Assets/Stencil/inside.png", farbfeld_fill(4, 2, {250, 0, 0, 255}));
  tree.file("Assets/secret.png", farbfeld_fill(1, 1, {7, 7, 7, 255}));
  HandServedLibrary h;
  h.library.add_folder(shared(tree / "Assets/Stencil"));
  ASSERT_TRUE(wait_until_loaded(h.library));
  const AssetEntry* listed = find_entry(h.library, 0, "inside.png");
  ASSERT_NE(listed, nullptr);

  // An entry that carries a listed id with another name and kind reads the
  // listed file as listed, never a path made from the name it carries.
  const AssetEntry forged{SharedText("../secret.png"), listed->id, AssetKind::Grayscale};
  const auto source = h.library.image_source(forged);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->id, listed->id);
  EXPECT_EQ(source->kind, AssetKind::Color);
  EXPECT_EQ(source->image->size(), (mathlib::UVec2{4, 2}));
  EXPECT_EQ(h.library.image(forged), source->image);  // the same cached image

  // A name that reaches a real file, under an id nobody listed, gives nothing.
  const AssetEntry unlisted{SharedText("../secret.png"), asset_id(tree / "Assets/secret.png"), AssetKind::Color};
  EXPECT_EQ(h.library.image(unlisted), nullptr);
  EXPECT_FALSE(h.library.image_source(unlisted).has_value());

  // Removing the folder leaves the cached image, but the lookup no longer
  // finds the entry.
  h.library.remove_folder(0);
  EXPECT_EQ(h.library.image(forged), nullptr);
  EXPECT_EQ(h.library.image_cache.size(), 1u);
}

}  // namespace
}  // namespace core::state::asset
