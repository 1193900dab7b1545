#include "mathlib/data/bvh/ray_tree.hpp"

#include "mathlib/data/bvh/build_memory.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <limits>
#include <utility>

namespace mathlib::data::bvh {
namespace {

class Builder {
 public:
  Builder(std::span<const BvhNode> nodes, RayTree& out) : nodes_(nodes), out_(out) {}

  // False when some leaf or the block count does not fit a slot.
  bool run() {
    for (const BvhNode& n : nodes_)
      if (n.count > kMaxLeafCount) return false;
    // At most one node per inner node of the stored tree.
    out_.nodes.reserve(nodes_.size() / 2 + 1);
    build_memory::advise_huge_pages(out_.nodes.data(), out_.nodes.capacity() * sizeof(RayNode));
    out_.root = slot_of(0);
    while (!pending_.empty()) {
      const auto [b, index] = pending_.back();
      pending_.pop_back();
      fill(b, index);
    }
    if (blocks_ >= kMaxLeafBlocks) return false;
    // Huge pages: a large copy is read at random, and small pages would
    // cost a table walk for most reads.
    out_.triangles.reserve(blocks_);
    build_memory::advise_huge_pages(out_.triangles.data(), blocks_ * sizeof(RayTriangles));
    out_.triangles.resize(blocks_);
    return true;
  }

  /// The leaves: binary node and first block, in block order.
  std::vector<std::pair<uint32_t, uint32_t>> leaves;

 private:
  // The slot of binary node `b`: the blocks of a leaf, or a new node filled
  // later.
  uint32_t slot_of(uint32_t b) {
    if (nodes_[b].count > 0) {
      const uint32_t first = blocks_;
      blocks_ += (nodes_[b].count + kRayLanes - 1) / kRayLanes;
      leaves.emplace_back(b, first);
      return leaf_slot(first, nodes_[b].count);
    }
    const auto index = static_cast<uint32_t>(out_.nodes.size());
    out_.nodes.emplace_back();
    pending_.emplace_back(b, index);
    return index;
  }

  // Node `index` of binary inner node `b`: the nodes three levels below b,
  // or the leaves met on the way, in depth-first order.
  void fill(uint32_t b, uint32_t index) {
    uint32_t sources[kRaySlots];
    int used = 0;
    auto descend = [&](auto& self, uint32_t n, int levels) -> void {
      if (levels == 0 || nodes_[n].count > 0) {
        sources[used++] = n;
        return;
      }
      self(self, nodes_[n].first, levels - 1);
      self(self, nodes_[n].first + 1, levels - 1);
    };
    descend(descend, nodes_[b].first, 2);
    descend(descend, nodes_[b].first + 1, 2);
    constexpr float inf = std::numeric_limits<float>::infinity();
    RayNode node{};
    for (int k = 0; k < kRaySlots; ++k) {
      for (int a = 0; a < 3; ++a) {
        node.lo[a][k] = k < used ? nodes_[sources[k]].bounds.min[a] : inf;
        node.hi[a][k] = k < used ? nodes_[sources[k]].bounds.max[a] : inf;
      }
      node.slot[k] = k < used ? slot_of(sources[k]) : kEmptySlot;
    }
    out_.nodes[index] = node;  // `slot_of` may have moved the list
  }

  std::span<const BvhNode> nodes_;
  RayTree& out_;
  std::vector<std::pair<uint32_t, uint32_t>> pending_;  // (binary inner node, its node)
  uint32_t blocks_ = 0;
};

}  // namespace

RayTree build_ray_tree(const Bvh& bvh) {
  RayTree out;
  const std::span<const BvhNode> nodes = bvh.nodes();
  if (nodes.empty()) return out;
  Builder builder(nodes, out);
  if (!builder.run()) return {};
  out.usable = true;

  out.prefetch = out.nodes.size() * sizeof(RayNode) + out.triangles.size() * sizeof(RayTriangles) > (std::size_t{4} << 20);

  // Each leaf's triangles, in its reference order.
  const std::span<const uint32_t> refs = bvh.references();
  const std::span<const uint32_t> idx = bvh.indices();
  const std::span<const Vec3> pos = bvh.positions();
  const auto& leaves = builder.leaves;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves.size(), 1024), [&](const auto& r) {
    for (std::size_t l = r.begin(); l != r.end(); ++l) {
      const BvhNode& n = nodes[leaves[l].first];
      for (uint32_t k = 0; k < n.count; ++k) {
        RayTriangles& block = out.triangles[leaves[l].second + k / kRayLanes];
        const uint32_t lane = k % kRayLanes;
        const uint32_t e = refs[n.first + k];
        block.reference[lane] = e;
        for (uint32_t c = 0; c < 3; ++c) {
          const Vec3 p = pos[idx[e + c]];
          block.corner[c][0][lane] = p.x;
          block.corner[c][1][lane] = p.y;
          block.corner[c][2][lane] = p.z;
        }
      }
    }
  });
  return out;
}

}  // namespace mathlib::data::bvh
