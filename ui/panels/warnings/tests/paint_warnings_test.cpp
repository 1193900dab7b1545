// The paint-readiness warnings over small documents made here: which
// warnings a document yields, in order, and what each fix posts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/testing/state_testing.hpp"
#include "ui/panels/warnings/paint_warnings.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
namespace model = core::model;
using model::DomainUsage;
using model::layer::DomainStorage;
using panels::warnings::collect_paint_warnings;

// Fixture holding a small document that yields no warnings. A test spoils one or a few things in
// it and compares the full list of titles, so an unwanted extra warning fails as surely as a
// missing one.
class PaintWarnings : public core::state::testing::StateTest {
 public:
  // The initial setup is dropped before the document is made, leaving the tests with a plain
  // editor state and a model filled by hand.
  PaintWarnings() : state(start()) {
    state->editor.initial_setup.reset();
    make_document();
  }
  void make_document() {
    // A document that paints: one active, shown surface with a triangle, its
    // texture set (512 x 512, padding 2) with one shown, opaque layer, the
    // "Color" domain editable and no other.
    model::Model& m = state->model;
    // Whatever the starting state brought along is cleared list by list. The function is also
    // called again inside a loop of cases, so it must undo what the cases change.
    m.domains.custom.clear();
    // With the mask off, the "Color" domain alone keeps the missing-editable warning away, and a
    // test can bring it up by switching off one flag.
    m.domains.mask.edit_enabled = false;
    m.domains.custom.push_back(model::Domain::make("Color", model::CanvasFormat::ByteColor, DomainUsage::Color));
    m.domains.custom[0].edit_enabled = true;
    m.domains.display_color_override.reset();
    model::TriangleMesh mesh;
    // Three indices are the smallest mesh that counts as geometry. No positions are needed, since
    // the check looks only at the number of indices.
    mesh.indices = model::SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2});
    m.surfaces.surfaces.clear();
    m.surfaces.surfaces.push_back(model::surface::make_surface(mesh));
    m.surfaces.surfaces[0].texture_set_idx = 0;
    m.surfaces.active_surface_idx = 0;
    // Effective visibility is worked out from the surfaces' own flags, so this must run after the
    // surface is in place and again after a test changes such a flag.
    model::surface::resolve_effective_visibility(m.surfaces);
    model::TextureSet set;
    // 512 lies below the 1024 limit of the padding check, so padding and size must both change
    // before that warning can appear.
    set.reference_resolution = {512, 512};
    set.padding = 2;
    model::layer::CanvasLayer layer;
    layer.name = "Base";
    // Because the list ends before the colour domain, that domain is not reported as disabled
    // although it is editable. The mask's disabled storage is not reported because its editing is
    // off.
    layer.domain_storages = {DomainStorage::disabled()};  // the mask's; the colour domain's lies past it
    set.layers.push_back(std::move(layer));
    set.active_layer_idx = 0;
    m.texture_sets.clear();
    m.texture_sets.push_back(std::move(set));
    // The default layout shows no reference board, so the empty image list set below gives no
    // warning until a test changes a panel's content.
    m.layout = model::PanelLayout::make_default();
    m.references.images.clear();
  }
  model::Model& doc() { return state->model; }
  // Looks the layer up anew on each call, so it still reaches the right one after the document has
  // been made again. It needs at least one texture set with a layer.
  model::layer::CanvasLayer& layer() { return doc().texture_sets[0].layers[0]; }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    // The warnings are collected afresh, so each call reflects the model as it is at that moment.
    for (const auto& w : collect_paint_warnings(*state)) out.push_back(*w.title);
    return out;
  }
  bool shows(std::string_view title) {
    for (const std::string& t : titles())
      if (t == title) return true;
    return false;
  }
  // The one editor action the fix of warning `title` posts.
  std::optional<editor::EditorAction> fix_of(std::string_view title, std::string* label = nullptr) {
    // Takes the first warning with this title; none is returned if it is absent.
    for (auto& w : collect_paint_warnings(*state)) {
      if (*w.title != title) continue;
      EXPECT_EQ(w.actions.size(), 1u) << title;
      // A fix that asks the platform for something has no message and gives none here, which is
      // why the reference import test looks at the response itself.
      if (w.actions.empty() || w.actions[0].response.messages.size() != 1) return std::nullopt;
      // The label is written only when a matching fix was found; otherwise the caller's string
      // keeps its old text.
      if (label) *label = *w.actions[0].label;
      const editor::EditorAction* a = editor::editor_action_of(*w.actions[0].response.messages[0]);
      return a ? std::optional(*a) : std::nullopt;
    }
    return std::nullopt;
  }
  std::unique_ptr<core::state::State> state;
};

TEST_F(PaintWarnings, ADocumentThatPaintsWarnsOfNothing) { EXPECT_TRUE(titles().empty()); }

TEST_F(PaintWarnings, NoActiveSurfaceNoTextureSetAndNothingEditableGiveTwoWarningsInOrder) {
  // Without an active surface nothing about surface, layer or padding can be reported. What
  // remains are the checks on the whole document, domains before texture sets.
  doc().surfaces.active_surface_idx.reset();
  doc().texture_sets.clear();
  doc().surfaces.surfaces[0].texture_set_idx.reset();
  doc().domains.custom[0].edit_enabled = false;
  EXPECT_EQ(titles(), (std::vector<std::string>{"No domain is active for editing", "No texture sets defined"}));
}

TEST_F(PaintWarnings, OnlyTheMaskDomainIsNoDomainsAndNeverNothingEditable) {
  doc().domains.custom.clear();
  // The mask is not editable here either, yet only one title appears: an empty custom list takes
  // the place of the missing-editable warning.
  EXPECT_EQ(titles(), std::vector<std::string>{"No paint domains defined"});
  std::string label;
  const auto fix = fix_of("No paint domains defined", &label);
  ASSERT_TRUE(fix);
  const auto* add = fix->get_if<editor::AddDomain>();
  ASSERT_NE(add, nullptr);
  // The fix must spell out name, usage and format, so that the new domain can hold colour at once.
  EXPECT_EQ(add->name, std::optional<std::string>("Color"));
  EXPECT_EQ(add->usage, DomainUsage::Color);
  EXPECT_EQ(add->format, model::CanvasFormat::ByteColor);
  EXPECT_EQ(label, "Add color domain");
}

// The conditions of single numbers, by the Part's edges.
TEST_F(PaintWarnings, EdgesOfOpacityResolutionPaddingAndGeometry) {
  struct Case {
    const char* name;
    // Takes the fixture itself, so that a case can reach the layer, the texture set or the mesh
    // alike.
    std::function<void(PaintWarnings&)> set;
    std::vector<std::string> titles;
  };
  const std::string hidden = "The active layer is hidden", zero = "The active layer has zero opacity",
                    padding = "Texture set has no UV padding", zero_res = "Texture set has zero reference resolution",
                    geometry = "The active surface has no geometry";
  // Makes a setter for the given indices. The inner lambda holds its own copy of `v`, because it
  // runs long after this call has returned.
  const auto indices = [](std::vector<std::uint32_t> v) {
    return [v](PaintWarnings& t) {
      t.doc().surfaces.surfaces[0].source_mesh.indices = model::SharedArray<std::uint32_t>(v);
    };
  };
  // Each limit is tried from both sides: 1024 and 1023 for padding, three and two for indices.
  // Opacity -0.5 warns like 0, while NaN compares false and gives nothing. The values 7, 8, 9 show
  // that only the number of indices counts.
  const std::vector<Case> cases = {
      {"hidden and opacity 0", [](PaintWarnings& t) { t.layer().visible = false, t.layer().blend_factor = 0.0f; },
       {hidden, zero}},
      {"opacity NaN", [](PaintWarnings& t) { t.layer().blend_factor = std::numeric_limits<float>::quiet_NaN(); }, {}},
      {"opacity -0.5", [](PaintWarnings& t) { t.layer().blend_factor = -0.5f; }, {zero}},
      {"1024 x 16 without padding",
       [](PaintWarnings& t) { t.doc().texture_sets[0].reference_resolution = {1024, 16}, t.doc().texture_sets[0].padding = 0; },
       {padding}},
      {"1023 x 1023 without padding",
       [](PaintWarnings& t) { t.doc().texture_sets[0].reference_resolution = {1023, 1023}, t.doc().texture_sets[0].padding = 0; },
       {}},
      {"0 x 512", [](PaintWarnings& t) { t.doc().texture_sets[0].reference_resolution = {0, 512}; }, {zero_res}},
      {"three indices", indices({7, 8, 9}), {}},
      {"two indices", indices({0, 1}), {geometry}},
  };
  for (const Case& c : cases) {
    PaintWarnings& self = *this;
    // Starts each case from the clean document; otherwise the hidden layer of the first case would
    // add its title to all the later ones.
    make_document();
    c.set(self);
    EXPECT_EQ(titles(), c.titles) << c.name;
  }
}

// Warnings 6 and 7 name the first editable domain with that storage in the
// active layer; a domain whose editing is off is never named.
TEST_F(PaintWarnings, DomainsDisabledOrConstantInTheLayerAreNamedEachByItsOwnWarning) {
  auto& domains = doc().domains.custom;
  domains.push_back(model::Domain::make("Rough", model::CanvasFormat::ByteChannel, DomainUsage::Roughness));
  domains.push_back(model::Domain::make("Metal", model::CanvasFormat::ByteChannel, DomainUsage::Metalness));
  domains[1].edit_enabled = true;
  domains[2].edit_enabled = false;
  // Storages follow the domain numbers: mask, Color, Rough, Metal. Color is disabled and Rough
  // constant, both editable, so each gets its warning. Metal is disabled too, but its editing is
  // off.
  layer().domain_storages = {DomainStorage::disabled(), DomainStorage::disabled(),
                             DomainStorage::constant(model::layer::Color{}), DomainStorage::disabled()};
  EXPECT_EQ(titles(), (std::vector<std::string>{"Domain 'Color' is disabled in the active layer",
                                                "Domain 'Rough' uses constant value in this layer"}));
  const auto fix = fix_of("Domain 'Rough' uses constant value in this layer");
  ASSERT_TRUE(fix);
  const auto* storage = fix->get_if<editor::SetLayerDomainStorage>();
  ASSERT_NE(storage, nullptr);
  // Texture set 0, layer 0, domain 2, storage 2. Rough is `custom[1]`, which is domain number 2
  // because the mask takes 0; the last value is the Canvas kind as a byte.
  EXPECT_EQ((std::vector<std::uint64_t>{storage->texture_set, storage->layer, storage->domain, storage->storage}),
            (std::vector<std::uint64_t>{0, 0, 2, 2}));

  // Rough now matches the same condition as Color. The search stops at the lower number, so one
  // warning remains and the constant one is gone.
  layer().domain_storages[2] = DomainStorage::disabled();
  EXPECT_EQ(titles(), std::vector<std::string>{"Domain 'Color' is disabled in the active layer"})
      << "two disabled: the first is named";
}

// A new canvas layer gives a channel domain no canvas of its own: an
// edited one is named, and Enable Canvas gives it a blank canvas of its
// format at the layer's size. The no-layers fix makes such a layer too.
TEST_F(PaintWarnings, ANewCanvasLayerAsksForACanvasOfAnEditedChannelDomain) {
  auto& domains = doc().domains.custom;
  domains.push_back(model::Domain::make("Rough", model::CanvasFormat::ByteChannel, DomainUsage::Roughness));
  domains.push_back(model::Domain::make("Height", model::CanvasFormat::FloatChannel, DomainUsage::Bump));
  domains[1].edit_enabled = true;
  // The active index is reset along with the layers, so that no old index stays behind and the new
  // layer can be seen to become the active one.
  doc().texture_sets[0].layers.clear();
  doc().texture_sets[0].active_layer_idx.reset();
  // Hands the fix's messages to the state as a click would, and tells whether the warning was
  // there at all. It returns right after the first match, since the state has changed and the
  // remaining banners describe the old one.
  auto apply_fix = [&](std::string_view title, std::string_view label) {
    for (auto& w : collect_paint_warnings(*state)) {
      if (*w.title != title) continue;
      EXPECT_EQ(*w.actions.at(0).label, label);
      for (auto& m : w.actions.at(0).response.messages) state->handle_message(*m, {});
      return true;
    }
    return false;
  };

  ASSERT_TRUE(apply_fix("No layers in the active texture set", "Add layer"));
  // Layer 0 comes from the fix and layer 1 from the action applied directly; both must end with
  // the same storages and the same warning.
  for (std::size_t layer : {0u, 1u}) {
    SCOPED_TRACE(layer);
    if (layer == 1) state->apply(editor::AddLayer{0, editor::NewLayerKind::Canvas});
    // The reference is taken after the layer was added, because growing the list may move its
    // elements. It is read again after the storage fix, which changes a storage inside the layer
    // and adds no layer.
    const auto& added = doc().texture_sets[0].layers.at(layer);
    ASSERT_EQ(doc().texture_sets[0].active_layer_idx, layer);
    EXPECT_NE(added.domain_storages.at(1).canvas(), nullptr) << "the colour domain has its canvas";
    EXPECT_TRUE(added.domain_storages.at(2).is_disabled());
    EXPECT_TRUE(added.domain_storages.at(3).is_disabled());
    // Height is disabled as well but stays unnamed, and no warning is left after Rough is repaired
    // further down, so its editing must be off.
    EXPECT_EQ(titles(), std::vector<std::string>{"Domain 'Rough' is disabled in the active layer"});
    const auto fix = fix_of("Domain 'Rough' is disabled in the active layer");
    ASSERT_TRUE(fix);
    const auto* storage = fix->get_if<editor::SetLayerDomainStorage>();
    ASSERT_NE(storage, nullptr);
    // The second number is the loop's layer, so the fix must follow the active layer and not
    // always take layer 0.
    EXPECT_EQ((std::vector<std::uint64_t>{storage->texture_set, storage->layer, storage->domain, storage->storage}),
              (std::vector<std::uint64_t>{0, layer, 2, 2}));

    ASSERT_TRUE(apply_fix("Domain 'Rough' is disabled in the active layer", "Enable Canvas"));
    const auto* canvas = added.domain_storages.at(2).canvas();
    ASSERT_NE(canvas, nullptr);
    // A byte channel domain gets a canvas with one 8-bit channel. The 512 x 512 size is the
    // texture set's reference resolution.
    EXPECT_EQ(canvas->kind(), model::layer::PixelKind::R8);
    EXPECT_EQ(canvas->width(), 512u);
    EXPECT_EQ(canvas->height(), 512u);
    EXPECT_TRUE(titles().empty());
  }
}

TEST_F(PaintWarnings, APreviewPastTheLastDomainIsNamedUnknownAndItsFixEndsThePreview) {
  // The document has two domain numbers, 0 for the mask and 1 for Color, so 5 names none.
  doc().domains.display_color_override = 5;
  EXPECT_EQ(titles(), std::vector<std::string>{"Previewing 'Unknown'"});
  const auto warnings = collect_paint_warnings(*state);
  // The name goes into both title and message, so both must show the substitute.
  EXPECT_EQ(*warnings[0].message, "The viewport is displaying 'Unknown' as color.");
  const auto fix = fix_of("Previewing 'Unknown'");
  ASSERT_TRUE(fix);
  const auto* off = fix->get_if<editor::SetDisplayColorOverride>();
  ASSERT_NE(off, nullptr);
  // An empty domain in the action means no override, which also works for a number that was never
  // valid.
  EXPECT_FALSE(off->domain.has_value());
}

// The no-editable-domain fix switches on the active layer's first Canvas
// domain, else the first colour domain, else the first custom domain.
TEST_F(PaintWarnings, TheNoEditFixTargetsAColourDomainOrTheFirstCustomOne) {
  auto& domains = doc().domains.custom;
  // Rough takes the place of Color as domain 1, so the one colour domain is Albedo at number 2. A
  // choice of the first custom domain would give 1 and fail.
  domains[0] = model::Domain::make("Rough", model::CanvasFormat::ByteChannel, DomainUsage::Roughness);
  domains.push_back(model::Domain::make("Albedo", model::CanvasFormat::ByteColor, DomainUsage::Albedo));
  // All editing is off, which raises the warning. The active layer has just the mask's disabled
  // storage, so the search for a Canvas finds nothing and the usage decides.
  for (model::Domain& d : domains) d.edit_enabled = false;
  std::string label;
  auto fix = fix_of("No domain is active for editing", &label);
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->get_if<editor::SetDomainEditEnabled>()->domain, 2u);
  EXPECT_TRUE(fix->get_if<editor::SetDomainEditEnabled>()->enabled);
  EXPECT_EQ(label, "Activate 'Albedo'");

  // Only the usage changes; the domain keeps the name "Albedo". No colour domain is left, so the
  // choice falls through to number 1.
  domains[1].usage = DomainUsage::Roughness;
  // Without an active layer the Canvas search is skipped altogether, so the fallback is tested
  // without any help from a layer.
  doc().texture_sets[0].active_layer_idx.reset();
  fix = fix_of("No domain is active for editing", &label);
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->get_if<editor::SetDomainEditEnabled>()->domain, 1u);
  EXPECT_EQ(label, "Activate 'Rough'");
}

TEST_F(PaintWarnings, TheActiveSurfacesWarningsAndTheirFixes) {
  auto& surface = doc().surfaces.surfaces[0];
  surface.texture_set_idx.reset();
  surface.visibility_mute = true;
  // Muting alone sets the surface's flag; the effective visibility the warning reads must be
  // worked out again.
  model::surface::resolve_effective_visibility(doc().surfaces);
  EXPECT_EQ(titles(), (std::vector<std::string>{"The active surface is hidden",
                                                "The active surface has no texture set assigned"}));
  EXPECT_TRUE(fix_of("The active surface is hidden")->get_if<editor::ShowAllSurfaces>());
  const auto assign = fix_of("The active surface has no texture set assigned");
  ASSERT_TRUE(assign);
  // The fix takes the first texture set, index 0, which exists in this document.
  EXPECT_EQ(assign->get_if<editor::AssignTextureSetToSurface>()->texture_set, 0u);
  EXPECT_EQ(assign->get_if<editor::AssignTextureSetToSurface>()->surface, 0u);
}

// With no texture set at all there is nothing to assign: the active
// surface's warning stays away and the one that creates a set speaks alone
// (its fix assigning texture set 0 would name a set that does not exist).
TEST_F(PaintWarnings, WithoutTextureSetsTheSurfaceIsNotAskedToTakeOne) {
  // The surface really has no set here, so the only thing holding back its warning is the empty
  // list of texture sets.
  doc().surfaces.surfaces[0].texture_set_idx.reset();
  doc().texture_sets.clear();
  EXPECT_EQ(titles(), (std::vector<std::string>{"No texture sets defined"}));
}

// A reference board without images: its fix asks for files and imports
// each chosen one; a cancelled dialog imports nothing.
TEST_F(PaintWarnings, AReferenceBoardWithoutImagesOffersTheImport) {
  // The second panel is a copy of the first and differs in content alone. The board lies at index
  // 1, so looking only at the first panel would miss it.
  doc().layout.panels.push_back(doc().layout.panels[0]);
  doc().layout.panels[1].content = model::ViewportSceneContent::ReferenceBoard;
  doc().layout.distribution = model::PanelDistribution::Split;
  auto warnings = collect_paint_warnings(*state);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(*warnings[0].title, "Reference panel is active but no reference images are loaded");
  const tk::EventResponse& fix = warnings[0].actions.at(0).response;
  // This fix has no message for the state: the import can be posted only after files were chosen,
  // so the response carries one platform request instead.
  EXPECT_TRUE(fix.messages.empty());
  ASSERT_EQ(fix.platform_requests.size(), 1u);
  const auto* pick = std::get_if<tk::PickFilesRequest>(&fix.platform_requests[0]);
  ASSERT_NE(pick, nullptr);
  // No extensions and no start folder leave both choices to the system's dialog.
  EXPECT_TRUE(pick->extensions.empty());
  EXPECT_FALSE(pick->start_folder.has_value());
  // The callback is run directly in place of a dialog. Two paths give two import actions, and an
  // empty selection, as after a cancel, gives none.
  const auto imported = (*pick->callback)({"/tmp/a.png", "/tmp/b.png"});
  ASSERT_EQ(imported.size(), 2u);
  for (const auto& m : imported) EXPECT_TRUE(editor::editor_action_of(*m)->get_if<editor::ImportReferenceImage>());
  EXPECT_TRUE((*pick->callback)({}).empty());
}

// Fixes handed to the state repair the document: the warning is gone.
TEST_F(PaintWarnings, EachLayerFixRepairsItsCondition) {
  layer().visible = false;
  layer().blend_factor = 0.0f;
  for (const char* title : {"The active layer is hidden", "The active layer has zero opacity"}) {
    // The warnings are collected into a list of their own, so handling a message in the loop
    // changes the model but not the banners being walked. The second title is looked up after the
    // first fix has been applied.
    for (auto& w : collect_paint_warnings(*state))
      if (*w.title == title)
        for (auto& m : w.actions.at(0).response.messages) state->handle_message(*m, {});
  }
  EXPECT_TRUE(titles().empty());
  EXPECT_TRUE(layer().visible);
  // The fix sets full opacity and not merely some value above zero, so the layer shows fully
  // again.
  EXPECT_EQ(layer().blend_factor, 1.0f);
}

}  // namespace
}  // namespace ui
