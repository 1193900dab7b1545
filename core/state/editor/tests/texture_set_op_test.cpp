/*
 * Runs the texture set commands against a small model and checks what they leave in it, in the
 * undo history, in the notifications and in the host's refresh count. Surfaces and export textures
 * refer to sets by position only, so removal has to renumber them and a size change has to search
 * for the surfaces it affects. Successful document edits record an undo step, while the display
 * switches and the environment import record none. The tests dispatch actions, except the modal
 * one, which calls the functions directly.
 */
#include "core/state/editor/texture_set_op.hpp"

#include <gtest/gtest.h>

#include "core/model/surface/runtime.hpp"
#include "core/state/editor/import_op.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using application::notification::NotificationKind;
using core::model::TextureSetDisplayMode;
using core::model::TextureSetInterpolationMode;
using core::model::TextureSetUvAspectRatio;

// A set's number is its position in model.texture_sets, so the order in which document() pushes
// the sets fixes the indices the tests use.
class TextureSetOps : public EditorTest {
 protected:
  // Texture sets "T0", "T1", ... and surfaces "S0", "S1", ... linked to
  // `links`.
  void document(std::size_t sets, std::vector<std::optional<std::size_t>> links) {
    for (std::size_t i = 0; i < sets; ++i) {
      model.texture_sets.push_back(set_of({}));
      model.texture_sets.back().name = "T" + std::to_string(i);
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
      model.surfaces.surfaces.push_back(surface_of("S" + std::to_string(i)));
      model.surfaces.surfaces.back().texture_set_idx = links[i];
    }
  }
  std::vector<std::string> names_of_sets() const {
    std::vector<std::string> out;
    for (const auto& set : model.texture_sets) out.push_back(set.name);
    return out;
  }
  // An empty result means the surface has no set. The index is not checked and must stay below the
  // number of links given to document().
  std::optional<std::size_t> link(std::size_t surface) { return model.surfaces.surfaces[surface].texture_set_idx; }
  bool flagged(std::size_t surface) {
    return core::model::surface::surface_runtime(model.surfaces.surfaces[surface]).needs_query_rebuild;
  }
  // Called just before a dispatch, so that a flag found set afterwards comes from that action and
  // not from setting up the document or from an earlier step.
  void clear_flags() {
    for (auto& s : model.surfaces.surfaces) core::model::surface::surface_runtime(s).needs_query_rebuild = false;
  }
};

TEST_F(TextureSetOps, CreateAppendsANewSetLinkedToNothing) {
  // The one surface starts unlinked, to show that creating a set does not attach it to anything.
  document(0, {std::nullopt});
  const Model before = model;
  dispatch(CreateTextureSet{""});
  ASSERT_EQ(model.texture_sets.size(), 1u);
  const auto& set = model.texture_sets[0];
  EXPECT_EQ(set.name, "");
  EXPECT_TRUE(set.layers.empty());
  EXPECT_FALSE(set.active_layer_idx.has_value());
  // The name and this size are filled in by new_texture_set; the other values checked here are the
  // defaults of TextureSet itself.
  EXPECT_EQ(set.reference_resolution, (mathlib::UVec2{4096, 4096}));
  EXPECT_EQ(set.padding, 0u);
  EXPECT_EQ(set.interpolation_mode, TextureSetInterpolationMode::Nearest);
  EXPECT_EQ(set.display_mode, TextureSetDisplayMode::CpuDeferred);
  EXPECT_EQ(set.uv_aspect_ratio, TextureSetUvAspectRatio::ReferenceResolution);
  EXPECT_FALSE(link(0).has_value());
  EXPECT_EQ(last_label(), "Create Texture Set");
  EXPECT_EQ(last_message(), "Texture set created");
  undo();
  EXPECT_EQ(model, before);
}

// Links of surfaces and export textures follow their texture set; those
// that named the removed one name nothing, so an export can never write one
// set's layers under another set's name.
TEST_F(TextureSetOps, RemoveRenumbersSurfaceLinksAndExportTextures) {
  // The four links cover each case of removing set 1: S0 names it and loses its link, S1 moves
  // from 2 to 1, S2 stays at 0 because it lies below the removed index, and S3 had no link to
  // change.
  document(3, {1, 2, 0, std::nullopt});
  for (std::size_t named : {0, 1, 2}) {
    core::model::ExportTexture t;
    t.texture_set = named;
    model.export_profile.textures.push_back(t);
  }
  const Model before = model;
  dispatch(RemoveTextureSet{1});
  EXPECT_EQ(names_of_sets(), (std::vector<std::string>{"T0", "T2"}));
  EXPECT_EQ(link(0), std::nullopt);
  EXPECT_EQ(link(1), 1u);
  EXPECT_EQ(link(2), 0u);
  EXPECT_EQ(link(3), std::nullopt);
  const auto& textures = model.export_profile.textures;
  EXPECT_EQ(textures[0].texture_set, 0u);
  // The marker stands for "no set" and is skipped when indices are renumbered, so removing another
  // set later does not count it down into a real index.
  EXPECT_EQ(textures[1].texture_set, kRemovedTextureSet);
  EXPECT_EQ(textures[2].texture_set, 1u);
  EXPECT_EQ(host.full_refreshes, 1);
  EXPECT_EQ(last_label(), "Remove Texture Set");
  EXPECT_EQ(last_message(), "Texture set removed");
  // The state after the removal is kept so that redo can be compared in full, links and export
  // textures included.
  const Model after = model;
  undo();
  EXPECT_EQ(model, before);
  redo();
  EXPECT_EQ(model, after);

  clear_notifications();
  // Two sets are left, so 2 is one past the end. The command returns before it opens a step, and
  // the single step counted is the removal that redo brought back.
  dispatch(RemoveTextureSet{2});
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(undo_count(), 1u);
}

TEST_F(TextureSetOps, RenameAndAssign) {
  document(2, {0, std::nullopt});
  const Model before = model;
  dispatch(RenameTextureSet{1, "Body"});
  EXPECT_EQ(model.texture_sets[1].name, "Body");
  EXPECT_EQ(last_message(), "Texture set renamed to 'Body'");
  dispatch(AssignTextureSetToSurface{1, 0});
  EXPECT_EQ(link(0), 1u);
  EXPECT_EQ(last_label(), "Assign Texture Set to Surface");
  EXPECT_EQ(last_message(), "Texture set assigned to surface");
  EXPECT_EQ(undo_count(), 2u);
  // Takes back the assignment and then the rename, which also makes `before` valid again for the
  // comparison further down.
  undo(2);
  EXPECT_EQ(model, before);

  // Indices that name nothing record nothing and say nothing.
  history.clear();
  clear_notifications();
  // The rename opens a step before it looks up the set and then has to drop it. The assignment
  // checks the set before opening a step but the surface after, so its two calls take different
  // ways out.
  dispatch(RenameTextureSet{2, "X"});
  dispatch(AssignTextureSetToSurface{2, 0});
  dispatch(AssignTextureSetToSurface{0, 2});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(TextureSetOps, ReferenceResolutionAndPaddingFlagTheLinkedSurfaces) {
  document(2, {0, 1, 0});
  // Written straight into the model, so that the dispatch below assigns the value already there
  // and no earlier step exists.
  model.texture_sets[0].reference_resolution = {2048, 2048};
  clear_flags();
  dispatch(SetTextureSetReferenceResolution{0, {2048, 2048}});
  EXPECT_EQ(undo_count(), 1u) << "the same value is still a step";
  EXPECT_EQ(last_message(), "Texture set reference resolution updated");
  // Surfaces 0 and 2 use set 0 and are flagged although the size did not change, because flagging
  // goes by link alone and does not compare old and new values.
  EXPECT_TRUE(flagged(0));
  EXPECT_FALSE(flagged(1));
  EXPECT_TRUE(flagged(2));

  clear_flags();
  clear_notifications();
  dispatch(SetTextureSetPadding{1, 8});
  EXPECT_EQ(model.texture_sets[1].padding, 8u);
  EXPECT_EQ(last_label(), "Set Texture Set Padding");
  EXPECT_TRUE(messages().empty()) << "padding posts nothing";
  EXPECT_TRUE(flagged(1));
  EXPECT_FALSE(flagged(0));

  dispatch(SetTextureSetReferenceResolution{0, {1024, 512}});
  EXPECT_EQ(model.texture_sets[0].reference_resolution, (mathlib::UVec2{1024, 512}));
  // The history now holds the 2048 size, the padding and the 1024 x 512 size. The first undo
  // brings back 2048 x 2048, the second the padding of 0, and the oldest step remains until the
  // history is cleared.
  undo();
  EXPECT_EQ(model.texture_sets[0].reference_resolution, (mathlib::UVec2{2048, 2048}));
  undo();
  EXPECT_EQ(model.texture_sets[1].padding, 0u);

  history.clear();
  dispatch(SetTextureSetReferenceResolution{5, {16, 16}});
  dispatch(SetTextureSetPadding{5, 1});
  EXPECT_EQ(undo_count(), 0u);
}

// Layers are made at the reference resolution and the padding is measured
// in pixels: sizes no canvas may have are refused before anything happens.
TEST_F(TextureSetOps, SizesBeyondTheCanvasBoundAreRefused) {
  document(1, {0});
  const Model before = model;
  struct Row {
    EditorAction action;
    std::string message;
  };
  // The first size is 4295032832 pixels, just over the 65536 x 65536 accepted below; multiplied in
  // 32 bits it would wrap to 65536 and pass. The second is within that area but has a side above
  // the largest signed 32-bit integer, so only the side check refuses it.
  const Row rows[] = {
      {SetTextureSetReferenceResolution{0, {65537, 65536}}, "Texture set size 65537x65536 is too large"},
      {SetTextureSetReferenceResolution{0, {4294967295u, 1}}, "Texture set size 4294967295x1 is too large"},
      {SetTextureSetPadding{0, 65537}, "Padding of 65537 pixels is too large"},
  };
  for (const auto& r : rows) {
    clear_notifications();
    dispatch(r.action);
    EXPECT_EQ(messages(), std::vector<std::string>{r.message});
    EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
  }
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);

  dispatch(SetTextureSetReferenceResolution{0, {65536, 65536}});
  dispatch(SetTextureSetPadding{0, 65536});
  EXPECT_EQ(undo_count(), 2u) << "the bound itself is accepted";
}

TEST_F(TextureSetOps, DisplaySwitchesResizeTheDisplayAndRecordNothing) {
  document(1, {});
  model.texture_sets[0].layers.push_back(layer_of("A", 4096, 1024, {}));
  dispatch(SetTextureSetDisplayMode{0, TextureSetDisplayMode::GpuForward});
  dispatch(SetTextureSetUvAspectRatio{0, TextureSetUvAspectRatio::Square});
  dispatch(SetTextureSetInterpolationMode{0, TextureSetInterpolationMode::Linear});
  const auto& set = model.texture_sets[0];
  EXPECT_EQ(set.display_mode, TextureSetDisplayMode::GpuForward);
  EXPECT_EQ(set.uv_aspect_ratio, TextureSetUvAspectRatio::Square);
  EXPECT_EQ(set.interpolation_mode, TextureSetInterpolationMode::Linear);
  // The display tiles are worked out again from the layers on each switch. The expected size is
  // half the 4096 x 1024 layer on both axes.
  EXPECT_EQ(set.display_tiles.size(), (mathlib::IVec2{2048, 512}));
  EXPECT_EQ(host.full_refreshes, 3);

  // Out of range, or a value outside the enumeration: nothing stored, every
  // viewport still redrawn.
  dispatch(SetTextureSetDisplayMode{1, TextureSetDisplayMode::CpuDeferred});
  // The setter stores only values up to 1, so 7 is ignored and Linear stays.
  dispatch(SetTextureSetInterpolationMode{0, static_cast<TextureSetInterpolationMode>(7)});
  EXPECT_EQ(set.interpolation_mode, TextureSetInterpolationMode::Linear);
  // Three refreshes from the valid switches and one from each of the two ignored ones.
  EXPECT_EQ(host.full_refreshes, 5);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(TextureSetOps, NothingWhileAModalHoldsTheEditor) {
  document(1, {});
  editor.interaction = InteractionState::PointerModal;
  // Called without dispatch, so it is the guard inside each function that is tested.
  create_texture_set(ctx, "X");
  remove_texture_set(ctx, 0);
  set_texture_set_display_mode(ctx, 0, TextureSetDisplayMode::GpuForward);
  EXPECT_EQ(model.texture_sets.size(), 1u);
  EXPECT_EQ(model.texture_sets[0].display_mode, TextureSetDisplayMode::CpuDeferred);
  EXPECT_EQ(undo_count(), 0u);
  // A modal stops the switch before its refresh, unlike a bad index, which still redraws.
  EXPECT_EQ(host.full_refreshes, 0);
}

// ---------------------------------------------------------------------------
// The environment

TEST_F(TextureSetOps, EnvironmentFromAnHdrPicturePremultiplied) {
  // Pixels run row by row, so index y * 3 + x reaches them: 0 and 2 are in the half-transparent
  // top row, 4 is the middle of the opaque bottom row.
  const auto picture = picture_of(3, 2, [](std::uint32_t x, std::uint32_t y) {
    return mathlib::Vec4{4.0f + static_cast<float>(x), static_cast<float>(y), 2.0f, y == 0 ? 0.5f : 1.0f};
  });
  // OpenEXR holds colour multiplied by alpha already, so its samples come
  // as they stand; a float TIFF holds it apart, so its colour is multiplied.
  // Values above 1 are kept either way.
  struct Row {
    const char* name;
    duviraza::image::ImageFormat format;
    float top_row_factor;
  };
  const Row rows[] = {{"sky.exr", duviraza::image::ImageFormat::Exr, 1.0f},
                      {"sky.tiff", duviraza::image::ImageFormat::Tiff, 0.5f}};
  for (const Row& row : rows) {
    // Emptied for each format, so that a count of 1 belongs to this file alone.
    host.environments.clear();
    dispatch(SetEnvironmentHdri{write_picture(tmp_ / row.name, picture, row.format, true)});
    ASSERT_EQ(host.environments.size(), 1u) << row.name;
    const auto& e = host.environments[0];
    EXPECT_EQ(e.width, 3u);
    EXPECT_EQ(e.height, 2u);
    EXPECT_EQ(e.processing, (EnvironmentProcessing{0, 256, 512, 5.0f}));
    // For the TIFF the first pixel's colour (4, 0, 2) at alpha 0.5 becomes (2, 0, 1). The bottom
    // row has alpha 1, so both formats give it unchanged.
    const float k = row.top_row_factor;
    EXPECT_EQ(e.pixels[0], (mathlib::Vec4{4.0f * k, 0.0f, 2.0f * k, 0.5f})) << row.name;
    EXPECT_EQ(e.pixels[2], (mathlib::Vec4{6.0f * k, 0.0f, 2.0f * k, 0.5f})) << row.name;
    EXPECT_EQ(e.pixels[4], (mathlib::Vec4{5.0f, 1.0f, 2.0f, 1.0f})) << row.name;
  }
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(undo_count(), 0u);

  write_bytes(tmp_ / "broken.exr", "v/1\x01");
  dispatch(SetEnvironmentHdri{filesys::PersistentFile::file_system(tmp_ / "broken.exr")});
  // The one environment is still that of the TIFF: a file that cannot be decoded never reaches the
  // host.
  EXPECT_EQ(host.environments.size(), 1u);
  EXPECT_EQ(messages(), std::vector<std::string>{"Failed to import HDR image from broken.exr: FormatCorrupt"});
  EXPECT_EQ(kinds(), std::vector<NotificationKind>{NotificationKind::Error});
}

}  // namespace
}  // namespace editor_test
