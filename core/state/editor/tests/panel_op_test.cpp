#include "core/state/editor/panel_op.hpp"

#include <gtest/gtest.h>

#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using core::model::PanelDistribution;
using core::model::ViewportSceneContent;

class PanelOps : public EditorTest {
 protected:
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> out;
    for (const auto& p : model.layout.panels) out.push_back(p.id_hash);
    return out;
  }
};

// The panel list follows the distribution: new 3D panels are appended, the
// surplus dropped from the end; the runtime viewports follow each time.
TEST_F(PanelOps, DistributionMakesThePanelsMatch) {
  const auto first = model.layout.panels[0].id_hash;
  dispatch(SetPanelDistribution{PanelDistribution::Split});
  ASSERT_EQ(model.layout.panels.size(), 2u);
  EXPECT_EQ(model.layout.panels[0].id_hash, first);
  EXPECT_EQ(model.layout.panels[1].content, ViewportSceneContent::Scene3d);
  const auto split = ids();
  dispatch(SetPanelDistribution{PanelDistribution::Split});
  EXPECT_EQ(ids(), split) << "split twice keeps the same two panels";
  dispatch(SetPanelDistribution{PanelDistribution::Single});
  EXPECT_EQ(ids(), std::vector<std::uint64_t>{first});
  EXPECT_EQ(host.viewport_syncs, 3);
  EXPECT_EQ(host.full_refreshes, 3);

  model.layout.panels.clear();
  dispatch(SetPanelDistribution{PanelDistribution::Split});
  EXPECT_EQ(model.layout.panels.size(), 2u);
  dispatch(SetPanelDistribution{static_cast<PanelDistribution>(2)});
  EXPECT_EQ(model.layout.distribution, PanelDistribution::Split);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(PanelOps, ContentOfOnePanel) {
  dispatch(SetPanelContent{0, ViewportSceneContent::Uv2d});
  EXPECT_EQ(model.layout.panels[0].content, ViewportSceneContent::Uv2d);
  EXPECT_EQ(host.released_content,
            (std::vector<std::pair<std::size_t, ViewportSceneContent>>{{0, ViewportSceneContent::Uv2d}}));
  dispatch(SetPanelContent{5, ViewportSceneContent::ReferenceBoard});
  dispatch(SetPanelContent{0, static_cast<ViewportSceneContent>(3)});
  EXPECT_EQ(model.layout.panels[0].content, ViewportSceneContent::Uv2d);
  EXPECT_EQ(host.released_content.size(), 1u);
  EXPECT_EQ(host.full_refreshes, 3) << "every viewport is refreshed in any case";
}

}  // namespace
}  // namespace editor_test
