// Runs the mesh preparation rows and prints, for each welding map row, the
// seeded map's time over the unseeded one's on the same keys (timed in turn,
// the median of the repetitions).

#include "bench/mesh_prep/meshes.hpp"
#include "bench/ratio_reporter.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  std::vector<quoda_bench::RatioPair> pairs{
      {"BM_VertexMap_Grid/split:1", "", "vertex merging map, 2.94M corners with a vertex each: seeded / unseeded"},
      {"BM_VertexMap_Grid/split:0", "", "vertex merging map, 2.94M corners on 491k vertices: seeded / unseeded"},
      {"BM_CornerMap_Grid/split:1", "", "corner welding map, 2.94M corners: seeded / unseeded"}};
  for (std::int64_t count : mesh_prep_bench::kChosenCounts) {
    const std::string n = std::to_string(count);
    pairs.push_back({"BM_VertexMap_Chosen/corners:" + n, "",
                     "vertex merging map, " + n + " vertices chosen to collide unseeded: seeded / unseeded"});
    pairs.push_back({"BM_CornerMap_Chosen/corners:" + n, "",
                     "corner welding map, " + n + " corners chosen to collide unseeded: seeded / unseeded"});
  }
  return quoda_bench::run_with_ratios(argc, argv, std::move(pairs), 5);
}
