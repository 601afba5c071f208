// The two searches behind TGWaySystem::FindPath, with bounded work:
// - the way-point chain: the shortest chain by the sum of truncated edge
//   lengths, the first in neighbour order (nearest to the goal first) among
//   equals, found by a Dijkstra pass back from the goal and one walk forward
//   over the edges that keep to a shortest chain;
// - the border-vertex path: the settle-one-node-per-round search over start,
//   border vertices and target, as a priority-queue search that keeps its
//   tie rules (smallest cost, then earliest settled node, then table
//   position), with the vertex-to-vertex visibility cached per way system
//   (once per spot: vertices on one spot see alike). A search guided by the
//   straight distance to the target runs first and settles only the nodes near
//   the way, and tests only the sight lines it takes (a settled vertex's
//   candidates come by way to the target, shortest first: those beyond the way
//   found are never tested); its path is taken when the full search provably
//   settles every node of it from the predecessor it names: the one that beats
//   every other candidate, by a margin over the float rounding of stored
//   distances or exactly against candidates whose distance is proven too (within
//   that rounding a proven candidate may beat the guide's own choice: the node
//   then takes it, as the full search would), else the full search decides: ties
//   are left to its rules.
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

class TMeshWaySearch;

class TBorderVertexSearch {
 public:
  // The table of the small-border search: start, at most this many
  // vertices, target. Larger borders go over the walkable triangles first
  // (SetMesh): the shortest length, not necessarily the very path the table
  // would give among equally long ones.
  static constexpr int32_t kTableVertices = 998;
  // Start, border vertices and target: the cache grows with the square of
  // the vertices, so this search refuses larger borders (logged once per
  // load); the triangles' search still answers them where it can.
  static constexpr int32_t kMaxNodes = 4096;

  // A search tests the sight lines it takes one by one (the load tests
  // none) and completes the rows of the vertices it settles within an
  // allowance of edge work. One search looks at no more than this many
  // edge entries and known or measured sight lines before it gives up (the
  // edge entries of the segments' cells and of their midpoints' grid rows):
  // a target out of reach, or a border whose edges cross everywhere, would
  // otherwise cost the sight lines of every vertex it reaches. The sight
  // lines it tested stay for the next walk.
  static constexpr uint64_t kSearchWork = uint64_t{8} << 20;

  TBorderVertexSearch(const TPolygonList& polygons, const TBorderEdges& edges, uint64_t workPerSearch = kSearchWork);
  // The intermediate vertices of the path from s to t, or [t] when t is in
  // sight; false when there is none. `sightTested`: the caller found that s
  // does not see t, which is not tested again.
  bool Find(const TPoint& s, const TPoint& t, std::vector<TPoint>& path, bool sightTested = false);
  // Tests every vertex's sight lines now, not on the walks that need them.
  void TestAllSightLines();
  // How many searches the guided search decided, and how many it left to
  // the full search (for tests and measurements).
  uint64_t GetGuidedCount() const { return mGuided; }
  uint64_t GetFullCount() const { return mFull; }
  uint64_t GetGaveUpCount() const { return mGaveUp; }
  // For tests: with the guide off every search is the full one; the edge
  // entries a guided search may spend on completing rows (0: it tests its
  // sight lines one by one only); whether the start's candidates go into
  // the heap at once (as over borders of listed rows) or come by the boxes.
  void SetGuided(bool guided) { mGuidedOn = guided; }
  void SetRowWork(uint64_t edgeEntries) { mRowWork = edgeEntries; }
  void SetStartAtOnce(bool atOnce) { mStartAtOnce = atOnce; }
  // Whether the border is beyond the table, where a search over the
  // triangles answers first (its path is taken when every leg passes the
  // segment rule; else this search decides as before). The mesh is the
  // caller's and outlives the search.
  bool WantsMesh() const { return mVertices > kTableVertices; }
  void SetMesh(TMeshWaySearch* mesh) { mMesh = mesh; }
  // Searches the triangles answered, and those they left to this search.
  uint64_t GetMeshCount() const { return mMeshFound; }
  uint64_t GetMeshFallBackCount() const { return mMeshFallBacks; }

 private:
  enum class EGuided { Found, NoPath, Unsure, GaveUp };
  // The shortest path over the triangles whose every leg passes the
  // segment rule. A search makes no more nodes than the budget's sixteenth, within
  // [kMeshNodesLeast, kMeshNodesMost] (about 40 bytes each, kept for the
  // next search).
  bool FindOnMesh(const TPoint& s, const TPoint& t, std::vector<TPoint>& path);
  static constexpr uint64_t kMeshNodesLeast = 4096, kMeshNodesMost = uint64_t{1} << 17;
  // Whether the search in progress has looked at more edges and sight
  // lines than it may.
  bool OverBudget() const { return mEdges.GetWork() + mSightWork > mWorkLimit; }
  struct TGuidedEntry {
    double estimate;  // cost + straight distance to the target
    double cost;
    int32_t node;
    int32_t from;
    int32_t fromRank;  // when `from` was settled: the earlier wins a tie, as in the full search
    // Tested when taken; a sight line of a known row, the best to its node
    // when it was offered; the head of `from`'s candidates (the next one
    // follows it into the heap when it is taken).
    static constexpr uint8_t kTest = 0, kVerified = 1, kHead = 2;
    uint8_t kind;
  };
  // A settled node's candidates for the guided search come by length plus
  // straight distance to the target, from a best-first walk over a tree of
  // boxes of the vertices: a heap of vertices (`ref` the node) and of boxes
  // not yet opened (`ref` the box's complement, negative), each box by a
  // lower bound of its vertices' keys. Only the candidates the search takes
  // before it ends are measured and their sight lines tested.
  struct TCandidate {
    double key;
    double length;  // from the settled node, for a vertex
    int32_t ref;
  };
  struct TCandidateLater {
    bool operator()(const TCandidate& a, const TCandidate& b) const {
      return a.key != b.key ? a.key > b.key : a.ref > b.ref;
    }
  };
  // A box of vertex nodes mTreeOrder[begin, end); a leaf when `left` < 0,
  // else its two halves are boxes `left` and `left` + 1.
  struct TBox {
    double minX, minY, maxX, maxY;
    int32_t begin, end, left;
  };
  void BuildBoxes(int32_t at, int32_t begin, int32_t end);
  // The sites with their rows and tested marks, and the tree of boxes,
  // made when first needed.
  void Prepare();
  // The node's next candidate not settled (by length, or by way: length
  // plus straight distance to the target) with its length; -1 when none.
  int32_t NextCandidate(int32_t node, bool byWay, double& length);
  // The full search's: the node's next candidate into the heap; an entry
  // taken from the heap.
  void PushNextCandidate(int32_t node);
  void PopEntry();
  struct TGuidedLater {
    bool operator()(const TGuidedEntry& a, const TGuidedEntry& b) const {
      if (a.estimate != b.estimate) return a.estimate > b.estimate;
      return a.fromRank != b.fromRank ? a.fromRank > b.fromRank : a.node > b.node;
    }
  };
  EGuided FindGuided(std::vector<TPoint>& path);
  static double SightsBeyond(double length, double base, double reach);
  static double SightsBeyondFrom(double ceiling, double base, double reach);
  double ToTarget(int32_t node);
  // Visible() from the start or to the target, remembered for the search.
  bool SightOfEnd(int32_t from, int32_t to);
  bool Certain(int32_t node, double open, double margin, int32_t depth);
  bool FindFull(std::vector<TPoint>& path);
  // Ends a search over its budget: no path, logged once per load.
  bool GiveUp(std::vector<TPoint>& path);

  struct TEntry {
    double cost;
    int32_t settledAt;  // table position of the node it comes from
    int32_t node;
    int32_t from;
    bool verified;
    bool head = false;  // the head of `from`'s candidates (by length): the next follows when it is taken
  };
  struct TLater {
    bool operator()(const TEntry& a, const TEntry& b) const {
      return a.cost != b.cost ? a.cost > b.cost : a.settledAt > b.settledAt;
    }
  };
  bool Visible(int32_t from, int32_t to);
  // Whether vertex node `from` sees vertex node `to`: known from its row or
  // an earlier test, else tested now (once per pair of spots).
  bool SeesVertex(int32_t from, int32_t to);
  // Calls visit(vertex node, length) for every vertex the vertex node sees.
  template <typename Visit>
  void ForEachSight(int32_t node, Visit&& visit);
  // Distances, predecessors and settled marks of a new search.
  void BeginSearch();
  // The vertex's row of sight bits, tested when first asked for (the sight
  // lines tested before are not tested again); a row that would take the
  // edge work past `stopAt` stops half way and stays unknown.
  const uint64_t* EnsureRow(int32_t vertex, uint64_t stopAt = UINT64_MAX);
  void Push(const TEntry& entry);
  bool OfferBefore(int32_t a, int32_t b) const;
  void OfferMoveUp(size_t slot);
  void Offer(int32_t node);
  TEntry TakeOffer();
  void Relax(int32_t node);

  const TBorderEdges& mEdges;
  std::vector<TPoint> mNodes;  // 0 start, 1..V vertices, V + 1 target
  std::vector<double> mVertexX, mVertexY;  // the vertices' coordinates, side by side
  int32_t mVertices = 0;
  bool mTooLarge = false;
  bool mPrepared = false;
  bool mRefusalLogged = false;
  bool mGiveUpLogged = false;
  uint64_t mWorkPerSearch;
  uint64_t mWorkLimit = 0;
  // Known sight lines taken (relaxing a settled node), also counted against
  // the budget: over a border where every vertex sees every other the
  // search's own work grows with their square even when no edge is tested.
  uint64_t mSightWork = 0;
  size_t mWords = 0;
  // Vertices on one spot share a site: one row of sight bits (over the
  // vertices) and one list of sights per site.
  std::vector<int32_t> mSiteOf;
  std::vector<std::vector<int32_t>> mSiteVertices;
  std::vector<uint64_t> mRows;    // visibility from site to vertex
  std::vector<uint64_t> mTested;  // the bits of mRows tested so far
  std::vector<uint8_t> mRowKnown;
  std::vector<TBorderEdges::TLikelyBlockers> mBlockers;  // per site, of its sight lines
  // Up to kListedVertices vertices, each row is also kept as its visible
  // vertices with their lengths (at most 16 MiB of them).
  static constexpr int32_t kListedVertices = 1024;
  struct TSight {
    int32_t node;
    double length;
  };
  std::vector<std::vector<TSight>> mSights;
  std::vector<double> mLongestSight;  // per site, the longest of its sights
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
  // The guided search: the straight distance of each node to the target
  // (NaN until needed), its heap, the entries waiting beside it, and the
  // nodes it settled in order.
  std::vector<double> mToTarget;
  std::vector<TGuidedEntry> mGuidedHeap, mGuidedWaiting;
  // A node whose offers from `below` on are not made yet, the least of
  // their estimates; the start's lengths to the vertices.
  struct TDeferred {
    int32_t node;
    double least, below;
  };
  std::vector<TDeferred> mDeferred;
  std::vector<double> mStartCost;
  std::vector<int32_t> mGuidedOrder;
  std::vector<int32_t> mChainNodes;  // the path found, start side first
  std::vector<int32_t> mDepth;  // nodes on the way from the start
  std::vector<int32_t> mRank;   // place in mGuidedOrder
  // A measured candidate counts as this many edge entries against the
  // search's budget (it holds 24 bytes until taken: the budget bounds them
  // to 1 M); past kKeptCandidates measured since, the heaps' memory is
  // given back before the next search.
  static constexpr uint64_t kMeasureWork = 8;
  static constexpr uint64_t kKeptCandidates = uint64_t{1} << 20;
  uint64_t mMeasured = 0;
  std::vector<TBox> mBoxes;     // the root first
  std::vector<int32_t> mTreeOrder;
  std::vector<std::vector<TCandidate>> mCandidates;  // per settled node
  // Whether a node's distance and predecessor are those of the full search.
  static constexpr uint8_t kUnknown = 0, kInProgress = 1, kCertain = 2, kUnsure = 3;
  static constexpr int32_t kCertainDepth = 256;
  std::vector<uint8_t> mCertainty;
  std::vector<uint8_t> mEndSight;  // per node: from the start, then to the target; 0 unknown, 1 seen, 2 not
  uint64_t mGuided = 0, mFull = 0, mGaveUp = 0;
  TMeshWaySearch* mMesh = nullptr;
  uint64_t mMeshFound = 0, mMeshFallBacks = 0;
  bool mGuidedOn = true;
  uint64_t mRowWork = 0;     // edge entries per search for completing rows
  uint64_t mRowWorkEnd = 0;  // the search's: rows are completed until the edge work comes here
  bool mStartAtOnce = true;
};

}  // namespace pel_waysystem
