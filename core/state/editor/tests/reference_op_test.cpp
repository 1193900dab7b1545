/*
 * Checks how editor operations on reference images change the model and what they ask of the host.
 * Each test dispatches operations, then reads three places: model.references and model.layout for
 * the stored result, the notification list for what the user is told, and host.framings for the
 * camera requests. One framing request holds one optional box per panel, in panel order, and
 * nullopt means that panel has nothing to frame. The import tests write real picture files under
 * tmp_ first, so decoding is exercised as well.
 */
#include "core/state/editor/reference_op.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "codec_samples.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using application::notification::NotificationKind;
using core::model::PanelDistribution;
using core::model::ViewportSceneContent;
using mathlib::Vec2;
using mathlib::data::bvh::Aabb;

class ReferenceOps : public EditorTest {
 protected:
  // Follows the order of the image list, which is also the order in which the grid is filled, so a
  // test can compare whole layouts at once.
  std::vector<Vec2> positions() const {
    std::vector<Vec2> out;
    for (const auto& r : model.references.images) out.push_back(r.position);
    return out;
  }
  std::vector<ViewportSceneContent> contents() const {
    std::vector<ViewportSceneContent> out;
    for (const auto& p : model.layout.panels) out.push_back(p.content);
    return out;
  }
  // Width and height differ on purpose: a grid step of 1100 across and 600 down shows which side
  // each gap was added to. The file name matters too, as the grid test expects it as the reference
  // name.
  filesys::PersistentFile wide_picture() {
    return write_picture(tmp_ / "wide.png",
                         picture_of(1000, 500, [](auto, auto) { return mathlib::Vec4{0.5f, 0.5f, 0.5f, 1}; }));
  }
};

// Pictures of one size lie on a grid of ceil(sqrt(n)) columns, 100 board
// units apart.
TEST_F(ReferenceOps, ImportsLieOnAGridAndDeletionLaysThemOutAgain) {
  const auto file = wide_picture();
  for (int i = 0; i < 3; ++i) dispatch(ImportReferenceImage{file});
  // Three images need ceil(sqrt(3)) = 2 columns, so the third starts a new row. The steps are 1000
  // + 100 = 1100 across and 500 + 100 = 600 down. A fourth image still needs 2 columns and fills
  // the free cell at (1100, 600).
  EXPECT_EQ(positions(), (std::vector<Vec2>{{0, 0}, {1100, 0}, {0, 600}}));
  dispatch(ImportReferenceImage{file});
  EXPECT_EQ(positions(), (std::vector<Vec2>{{0, 0}, {1100, 0}, {0, 600}, {1100, 600}}));
  for (const auto& r : model.references.images) {
    EXPECT_EQ(r.name.str(), "wide.png") << "the same file twice: the same name";
    EXPECT_EQ(r.resolution, (mathlib::UVec2{1000, 500}));
    EXPECT_TRUE(r.visible);
    EXPECT_EQ(r.scale, 1.0f);
  }
  // Four imports leave a single entry here, so equal messages in a row are not listed one by one.
  EXPECT_EQ(messages(), std::vector<std::string>{"Reference image imported"});

  // Taken after the imports, so that only a request made by the deletion would change the count.
  const auto framings = host.framings.size();
  dispatch(DeleteReferenceImage{0});
  // The first image was deleted, yet the three left take up the three-image grid from the origin
  // again instead of keeping their old cells.
  EXPECT_EQ(positions(), (std::vector<Vec2>{{0, 0}, {1100, 0}, {0, 600}}));
  EXPECT_EQ(last_message(), "Reference image deleted");
  EXPECT_EQ(host.framings.size(), framings) << "the board cameras stay";
  // After the first deletion the valid indices are 0 to 2, so 3 is just past the end and must be
  // ignored.
  dispatch(DeleteReferenceImage{3});
  EXPECT_EQ(model.references.images.size(), 3u);
  EXPECT_EQ(undo_count(), 0u) << "references are not undoable";
}

TEST_F(ReferenceOps, ShowingTheBoardSplitsASinglePanelOrReplacesPanelOne) {
  // At position (0, 0) and scale 1, a 4 by 2 picture covers the box from (0, 0, 0) to (4, 2, 0)
  // expected below. Its 8 pixels match 4 * 2.
  model.references.add_image(core::model::ImageReference{
      core::model::SharedText("r"), std::vector<core::model::U8Color>(8), {4, 2}, true, {}, 1.0f, {}, {}});
  dispatch(ShowReferenceImage{0});
  EXPECT_EQ(model.layout.distribution, PanelDistribution::Split);
  EXPECT_EQ(contents(), (std::vector<ViewportSceneContent>{ViewportSceneContent::Scene3d,
                                                           ViewportSceneContent::ReferenceBoard}));
  EXPECT_GE(host.viewport_syncs, 1);
  ASSERT_FALSE(host.framings.empty());
  EXPECT_EQ(host.framings.back(), (std::vector<std::optional<Aabb>>{std::nullopt, Aabb{{0, 0, 0}, {4, 2, 0}}}))
      << "only the board frames the reference";

  // Two panels, 3D and UV: the UV view gives way to the board.
  model.layout.panels[1].content = ViewportSceneContent::Uv2d;
  // Index 7 names no reference, but the board is still brought up: the choice of panel does not
  // depend on the index being valid.
  dispatch(ShowReferenceImage{7});
  EXPECT_EQ(contents()[1], ViewportSceneContent::ReferenceBoard);
  EXPECT_EQ(model.layout.panels.size(), 2u);

  // A board already shown: nothing changes.
  const auto panels = model.layout.panels;
  dispatch(ShowReferenceImage{0});
  EXPECT_EQ(model.layout.panels, panels);
}

TEST_F(ReferenceOps, ToggleVisibilityStillFramesTheReference) {
  model.references.add_image(core::model::ImageReference{
      core::model::SharedText("r"), std::vector<core::model::U8Color>(8), {4, 2}, true, {}, 1.0f, {}, {}});
  // With the board in panel 0 and a second panel beside it, the box of the reference is expected
  // in the first slot of the request.
  model.layout.panels.push_back(core::model::new_panel());
  model.layout.panels[0].content = ViewportSceneContent::ReferenceBoard;
  // This hides the reference, and its box is framed all the same. The request is therefore built
  // from the index and not from the visible references.
  dispatch(ToggleReferenceImageVisibility{0});
  EXPECT_FALSE(model.references.images[0].visible);
  ASSERT_EQ(host.framings.size(), 1u);
  EXPECT_EQ(host.framings[0][0], (Aabb{{0, 0, 0}, {4, 2, 0}}));
  dispatch(ToggleReferenceImageVisibility{1});
  EXPECT_EQ(host.framings.size(), 1u) << "an index out of range frames nothing";
}

// A reference without width or height has no rectangle to frame: the
// camera would be asked for a view of size 0.
TEST_F(ReferenceOps, ReferenceWithoutAreaIsNotFramed) {
  model.references.add_image(
      core::model::ImageReference{core::model::SharedText("flat"), {}, {0, 5}, true, {}, 1.0f, {}, {}});
  dispatch(ShowReferenceImage{0});
  // The request is still made, with an empty slot for both the 3D panel and the board, so code
  // that receives framings has to cope with all slots being nullopt.
  ASSERT_EQ(host.framings.size(), 1u);
  EXPECT_EQ(host.framings[0], (std::vector<std::optional<Aabb>>{std::nullopt, std::nullopt}));
}

TEST_F(ReferenceOps, PixelsArePremultipliedBytesAndFailuresChangeNothing) {
  // The first pixel is white with alpha 0, which premultiplying turns into four zero bytes. The
  // second is opaque, so its colour stays, and 0.5 * 255 = 127.5 is stored as 128.
  const auto picture = picture_of(2, 1, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? mathlib::Vec4{1, 1, 1, 0} : mathlib::Vec4{1, 0.5f, 0, 1};
  });
  dispatch(ImportReferenceImage{write_picture(tmp_ / "two.png", picture)});
  ASSERT_EQ(model.references.images.size(), 1u);
  EXPECT_EQ(model.references.images[0].pixels,
            (std::vector<core::model::U8Color>{{0, 0, 0, 0}, {255, 128, 0, 255}}));

  clear_notifications();
  // Three bytes of text cannot be decoded as a PNG. The image imported above must survive the
  // failure, hence the count of 1 at the end.
  write_bytes(tmp_ / "bad.png", "bad");
  dispatch(ImportReferenceImage{filesys::PersistentFile::file_system(tmp_ / "bad.png")});
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to import reference image"});
  EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  EXPECT_EQ(model.references.images.size(), 1u);
}

// A float file's alpha past [0, 1] shows on the board as a layer shows it:
// above 1 (2, the largest float once read), opaque in the file's colour
// apart from alpha, never that colour multiplied past itself; below 0,
// transparent. An OpenEXR (colour kept multiplied by alpha) and a TIFF of
// unassociated alpha holding the same picture give the same bytes.
TEST_F(ReferenceOps, AlphaPastUnitShowsAsTheNearestCoverage) {
  const float inf = std::numeric_limits<float>::infinity();
  const mathlib::Vec4 apart[] = {{0.2f, 0.6f, 0.8f, 2.0f}, {0.2f, 0.6f, 0.8f, -0.5f}, {0.2f, 0.6f, 0.8f, inf}};
  // With the alpha taken as 1, 0.2, 0.6 and 0.8 times 255 give 51, 153 and 204. A negative alpha
  // counts as 0 and clears the colour as well.
  const std::vector<core::model::U8Color> want = {{51, 153, 204, 255}, {0, 0, 0, 0}, {51, 153, 204, 255}};
  write_unassociated_samples(tmp_ / "apart.tif", picture_of(3, 1, [&](std::uint32_t x, auto) { return apart[x]; }));
  // The OpenEXR holds the first two multiplied by their alphas.
  write_associated_samples(tmp_ / "multiplied.exr", picture_of(2, 1, [&](std::uint32_t x, auto) {
                             const auto& p = apart[x];
                             return mathlib::Vec4{p.x * p.w, p.y * p.w, p.z * p.w, p.w};
                           }));
  dispatch(ImportReferenceImage{filesys::PersistentFile::file_system(tmp_ / "apart.tif")});
  dispatch(ImportReferenceImage{filesys::PersistentFile::file_system(tmp_ / "multiplied.exr")});
  ASSERT_EQ(model.references.images.size(), 2u);
  EXPECT_EQ(model.references.images[0].pixels, want);
  // The infinite alpha is left out of the OpenEXR because a colour multiplied by infinity cannot
  // be divided back, so only the first two expected pixels apply.
  EXPECT_EQ(model.references.images[1].pixels, std::vector<core::model::U8Color>(want.begin(), want.begin() + 2));
}

}  // namespace
}  // namespace editor_test
