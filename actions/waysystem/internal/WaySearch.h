// The two searches behind TGWaySystem::FindPath, with bounded work:
// - the way-point chain: the shortest chain by the sum of truncated edge
//   lengths, the first in neighbour order (nearest to the goal first) among
//   equals, found by a Dijkstra pass back from the goal and one walk forward
//   over the edges that keep to a shortest chain;
// - the border-vertex path: the settle-one-node-per-round search over start,
//   border vertices and target, as a priority-queue search that keeps its
//   tie rules (smallest cost, then earliest settled node, then table
//   position), with the vertex-to-vertex visibility cached per way system.
// Main thread only, like the way system that owns them.
#pragma once

#include <cstdint>
#include <vector>

#include "actions/waysystem/internal/BorderEdges.h"
#include "foundation/Geometry.h"

class TPellucineObject;

namespace pel_waysystem {

// The positions of the chain from `entry` to `goal`; false when the goal
// cannot be reached over PointRelations.
bool FindShortestChain(TPellucineObject* entry, TPellucineObject* goal, std::vector<TPoint>& path);

class TBorderVertexSearch {
 public:
  // Start, border vertices and target: the cache grows with the square of
  // the vertices, so larger borders are refused (logged once per load).
  static constexpr int32_t kMaxNodes = 4096;

  // Up to this many vertices the vertex-to-vertex sight lines are all
  // tested when the search is made (at the way system's load); beyond, each
  // vertex's row is tested when the search first settles it.
  static constexpr int32_t kRowsAtLoad = 640;
  // Edge entries looked at (a 300-vertex room of 20 holes takes 0.55 M).
  static constexpr uint64_t kLoadWork = uint64_t{4} << 20;

  TBorderVertexSearch(const TPolygonList& polygons, const TBorderEdges& edges);
  // The intermediate vertices of the path from s to t, or [t] when t is in
  // sight; false when there is none.
  bool Find(const TPoint& s, const TPoint& t, std::vector<TPoint>& path);

 private:
  struct TEntry {
    double cost;
    int32_t settledAt;  // table position of the node it comes from
    int32_t node;
    int32_t from;
    bool verified;
  };
  struct TLater {
    bool operator()(const TEntry& a, const TEntry& b) const {
      return a.cost != b.cost ? a.cost > b.cost : a.settledAt > b.settledAt;
    }
  };
  bool Visible(int32_t from, int32_t to);
  void EnsureRow(int32_t vertex);
  void Push(const TEntry& entry);
  bool OfferBefore(int32_t a, int32_t b) const;
  void OfferMoveUp(size_t slot);
  void Offer(int32_t node);
  TEntry TakeOffer();
  void Relax(int32_t node);

  const TBorderEdges& mEdges;
  std::vector<TPoint> mNodes;  // 0 start, 1..V vertices, V + 1 target
  int32_t mVertices = 0;
  bool mTooLarge = false;
  bool mRefusalLogged = false;
  size_t mWords = 0;
  std::vector<uint64_t> mRows;  // visibility from vertex to vertex
  std::vector<uint8_t> mRowKnown;
  // Up to kListedVertices vertices, each row is also kept as its visible
  // vertices with their lengths (at most 16 MiB of them).
  static constexpr int32_t kListedVertices = 1024;
  struct TSight {
    int32_t node;
    double length;
  };
  std::vector<std::vector<TSight>> mSights;
  // Per search.
  std::vector<float> mDistance;
  std::vector<int32_t> mParent, mPosition, mAt;
  std::vector<uint8_t> mSettled;
  std::vector<double> mBestVerified;
  std::vector<TEntry> mHeap, mGroup;
  std::vector<TEntry> mStartEntries;  // sorted by cost
  // Verified offers: a heap of nodes by (best cost, settle position of the
  // offering node); each node's slot in it, or -1.
  std::vector<int32_t> mOffers, mOfferSlot, mOfferFrom, mOfferAt;
  size_t mStartNext = 0;
  TBorderEdges::TLikelyBlockers mStartBlockers, mTargetBlockers;
  int32_t mSettledCount = 0;
};

}  // namespace pel_waysystem
