#include "actions/waysystem/internal/WaySearch.h"

#include "actions/waysystem/internal/MeshWaySearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <queue>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/Log.h"

namespace pel_waysystem {

namespace {

TPoint PositionOf(const TPellucineObject* point) {
  const TPoint* p = point->GetPoint(fid::PointPosition);
  return p ? *p : TPoint();
}

// The truncated length of a chain edge.
int64_t ChainLength(const TPoint& a, const TPoint& b) {
  const double dx = static_cast<double>(int64_t{b.x} - a.x);
  const double dy = static_cast<double>(int64_t{b.y} - a.y);
  return static_cast<int64_t>(std::sqrt(dy * dy + dx * dx));
}

// Cost limit of the border-vertex search: no candidate at or above it.
constexpr double kNoCandidate = 9999999.0;

// The differences of int32 coordinates are exact in double.
double Length(const TPoint& a, const TPoint& b) {
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// out[i] := the length from (x, y) to (xs[i], ys[i]), as Length rounds it
// (the same operations in the same order), two at a time where SSE2 is.
void LengthsFrom(double x, double y, const double* xs, const double* ys, size_t n, double* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128d px = _mm_set1_pd(x), py = _mm_set1_pd(y);
  for (; i + 2 <= n; i += 2) {
    const __m128d dx = _mm_sub_pd(_mm_loadu_pd(xs + i), px), dy = _mm_sub_pd(_mm_loadu_pd(ys + i), py);
    _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy))));
  }
#endif
  for (; i < n; ++i) {
    const double dx = xs[i] - x, dy = ys[i] - y;
    out[i] = std::sqrt(dx * dx + dy * dy);
  }
}

}  // namespace

bool FindShortestChain(TPellucineObject* entry, TPellucineObject* goal, std::vector<TPoint>& path) {
  if (!entry || !goal) return false;
  // The points reachable from the entry, each with its neighbours sorted
  // nearest to the goal first (Manhattan distance; stable among equals).
  struct TNode {
    TPellucineObject* object;
    TPoint position;
    std::vector<std::pair<int32_t, int64_t>> next;  // node, truncated length
    std::vector<std::pair<int32_t, int64_t>> previous;
  };
  std::vector<TNode> nodes;
  std::unordered_map<const TPellucineObject*, int32_t> index;
  auto add = [&](TPellucineObject* object) {
    auto [it, fresh] = index.emplace(object, static_cast<int32_t>(nodes.size()));
    if (fresh) nodes.push_back(TNode{object, PositionOf(object), {}, {}});
    return it->second;
  };
  const TPoint goalPosition = PositionOf(goal);
  add(entry);
  TPellucineObjectList relations;
  for (size_t i = 0; i < nodes.size(); ++i) {
    relations.Clear();
    TPelObjRef::FromObject(nodes[i].object).GetLinks(fid::PointRelations, false, relations);
    std::vector<std::pair<int64_t, TPellucineObject*>> sorted;
    for (TPellucineObject* neighbour : relations) {
      if (neighbour->IsEmpty()) continue;
      const TPoint p = PositionOf(neighbour);
      sorted.emplace_back(std::llabs(int64_t{p.x} - goalPosition.x) + std::llabs(int64_t{p.y} - goalPosition.y),
                          neighbour);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [manhattan, neighbour] : sorted) {
      const int32_t to = add(neighbour);
      nodes[i].next.emplace_back(to, ChainLength(nodes[i].position, nodes[to].position));
    }
  }
  const auto goalIt = index.find(goal);
  if (goalIt == index.end()) return false;
  for (size_t i = 0; i < nodes.size(); ++i)
    for (const auto& [to, length] : nodes[i].next) nodes[to].previous.emplace_back(static_cast<int32_t>(i), length);
  // Distances to the goal.
  constexpr int64_t kFar = std::numeric_limits<int64_t>::max();
  std::vector<int64_t> toGoal(nodes.size(), kFar);
  using TItem = std::pair<int64_t, int32_t>;
  std::priority_queue<TItem, std::vector<TItem>, std::greater<>> queue;
  toGoal[goalIt->second] = 0;
  queue.emplace(0, goalIt->second);
  while (!queue.empty()) {
    const auto [d, node] = queue.top();
    queue.pop();
    if (d != toGoal[node]) continue;
    for (const auto& [from, length] : nodes[node].previous) {
      if (d + length < toGoal[from]) {
        toGoal[from] = d + length;
        queue.emplace(toGoal[from], from);
      }
    }
  }
  if (toGoal[0] == kFar) return false;
  // Forward over edges that keep to a shortest chain, first neighbour first.
  // Zero-length edges (points on one spot) may loop: points already on the
  // chain, and points from which the walk found no way on, are passed over.
  std::vector<int32_t> chain{0};
  std::vector<size_t> tried{0};
  std::vector<uint8_t> onChain(nodes.size(), 0), dead(nodes.size(), 0);
  onChain[0] = 1;
  const int32_t goalNode = goalIt->second;
  while (!chain.empty() && chain.back() != goalNode) {
    const int32_t w = chain.back();
    bool advanced = false;
    while (tried.back() < nodes[w].next.size()) {
      const auto [v, length] = nodes[w].next[tried.back()++];
      if (onChain[v] || dead[v] || toGoal[v] == kFar || toGoal[v] + length != toGoal[w]) continue;
      chain.push_back(v);
      tried.push_back(0);
      onChain[v] = 1;
      advanced = true;
      break;
    }
    if (advanced) continue;
    dead[w] = 1;
    onChain[w] = 0;
    chain.pop_back();
    tried.pop_back();
  }
  if (chain.empty()) return false;
  path.clear();
  for (int32_t node : chain) path.push_back(nodes[node].position);
  return true;
}

TBorderVertexSearch::TBorderVertexSearch(const TPolygonList& polygons, const TBorderEdges& edges,
                                         uint64_t workPerSearch)
    : mEdges(edges), mWorkPerSearch(workPerSearch) {
  mNodes.emplace_back();
  for (size_t i = 0; i < polygons.GetCount(); ++i)
    for (const TPoint& p : *polygons.Get(i)) mNodes.push_back(p);
  mVertices = static_cast<int32_t>(mNodes.size() - 1);
  mNodes.emplace_back();
  mTooLarge = mNodes.size() > static_cast<size_t>(kMaxNodes);
  if (mTooLarge) return;
  mStartAtOnce = mVertices <= kListedVertices;
  // About an eighth of the edge entries of a row per vertex: the rows the
  // walks need most are completed over the first walks, a few per walk.
  mRowWork = static_cast<uint64_t>(mVertices) * static_cast<uint64_t>(mVertices) / 8;
}

// The sites, their rows and tested marks and the tree of boxes: made for
// the first walk, not by the load.
void TBorderVertexSearch::Prepare() {
  if (mPrepared || mTooLarge) return;
  mPrepared = true;
  // Vertices on one spot see alike: their sight lines are tested once.
  std::unordered_map<uint64_t, int32_t> siteAt;
  mSiteOf.resize(mVertices);
  for (int32_t vertex = 0; vertex < mVertices; ++vertex) {
    const TPoint& p = mNodes[vertex + 1];
    const uint64_t key = (uint64_t{static_cast<uint32_t>(p.x)} << 32) | static_cast<uint32_t>(p.y);
    const auto [it, fresh] = siteAt.emplace(key, static_cast<int32_t>(siteAt.size()));
    mSiteOf[vertex] = it->second;
    if (fresh) mSiteVertices.emplace_back();
    mSiteVertices[it->second].push_back(vertex);
  }
  const size_t sites = mSiteVertices.size();
  mWords = (static_cast<size_t>(mVertices) + 63) / 64;
  mVertexX.resize(mVertices);
  mVertexY.resize(mVertices);
  for (int32_t vertex = 0; vertex < mVertices; ++vertex) {
    mVertexX[vertex] = mNodes[vertex + 1].x;
    mVertexY[vertex] = mNodes[vertex + 1].y;
  }
  mRows.assign(mWords * sites, 0);
  mRowKnown.assign(sites, 0);
  mBlockers.resize(sites);
  if (mVertices <= kListedVertices) {
    mSights.resize(sites);
    mLongestSight.assign(sites, 0);
  }
  if (mRows.empty()) return;
  mTested.assign(mRows.size(), 0);
  mCandidates.resize(mNodes.size());
  mTreeOrder.resize(mVertices);
  std::iota(mTreeOrder.begin(), mTreeOrder.end(), 1);
  mBoxes.reserve(static_cast<size_t>(mVertices) / 2 + 1);
  mBoxes.resize(1);
  BuildBoxes(0, 0, mVertices);
}

void TBorderVertexSearch::BuildBoxes(int32_t at, int32_t begin, int32_t end) {
  TBox box{INFINITY, INFINITY, -INFINITY, -INFINITY, begin, end, -1};
  for (int32_t k = begin; k < end; ++k) {
    const TPoint& p = mNodes[mTreeOrder[k]];
    box.minX = std::min(box.minX, static_cast<double>(p.x));
    box.maxX = std::max(box.maxX, static_cast<double>(p.x));
    box.minY = std::min(box.minY, static_cast<double>(p.y));
    box.maxY = std::max(box.maxY, static_cast<double>(p.y));
  }
  constexpr int32_t kLeafVertices = 16;
  if (end - begin > kLeafVertices) box.left = static_cast<int32_t>(mBoxes.size());
  mBoxes[at] = box;
  if (box.left < 0) return;
  // Halved across the longer side; the two halves side by side.
  const bool alongX = box.maxX - box.minX >= box.maxY - box.minY;
  const int32_t middle = begin + (end - begin) / 2;
  std::nth_element(
      mTreeOrder.begin() + begin, mTreeOrder.begin() + middle, mTreeOrder.begin() + end,
      [&](int32_t a, int32_t b) { return alongX ? mNodes[a].x < mNodes[b].x : mNodes[a].y < mNodes[b].y; });
  mBoxes.resize(mBoxes.size() + 2);
  BuildBoxes(box.left, begin, middle);
  BuildBoxes(box.left + 1, middle, end);
}

void TBorderVertexSearch::TestAllSightLines() {
  if (mTooLarge) return;
  mWorkLimit = UINT64_MAX;  // no search's budget
  Prepare();
  for (int32_t vertex = 0; vertex < mVertices; ++vertex) (void)EnsureRow(vertex);
}

// Only the start's and the target's sight lines are tested during a search:
// the edges that blocked the last few from the same end are tried first.
bool TBorderVertexSearch::Visible(int32_t from, int32_t to) {
  const TPoint& a = mNodes[from];
  const TPoint& b = mNodes[to];
  return mEdges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, from == 0 ? mStartBlockers : mTargetBlockers);
}

// A vertex's row holds a bit for every vertex it sees (its own among them
// when its spot sees itself: settled nodes take no offers, so that bit is
// never used). A search over its budget stops a row half way (one row of a
// border whose edges cross everywhere costs more than a search may): the
// bits set are sound, the row stays unknown, and the search gives up.
const uint64_t* TBorderVertexSearch::EnsureRow(int32_t vertex, uint64_t stopAt) {
  const int32_t site = mSiteOf[vertex];
  uint64_t* row = &mRows[mWords * site];
  if (mRowKnown[site]) return row;
  uint64_t* tested = &mTested[mWords * site];
  TBorderEdges::TLikelyBlockers& blockers = mBlockers[site];
  const TPoint& a = mNodes[vertex + 1];
  for (const std::vector<int32_t>& spot : mSiteVertices) {
    const int32_t front = spot.front();
    if ((tested[front / 64] >> (front % 64)) & 1) continue;
    if (OverBudget() || mEdges.GetWork() >= stopAt) return row;
    const TPoint& b = mNodes[front + 1];
    const bool seen = mEdges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, blockers);
    for (int32_t j : spot) {
      tested[j / 64] |= uint64_t{1} << (j % 64);
      if (seen) row[j / 64] |= uint64_t{1} << (j % 64);
    }
  }
  mRowKnown[site] = 1;
  if (mSights.empty()) return row;
  std::vector<TSight>& sights = mSights[site];
  for (size_t w = 0; w < mWords; ++w)
    for (uint64_t bits = row[w]; bits; bits &= bits - 1) {
      const int32_t j = static_cast<int32_t>(w * 64 + __builtin_ctzll(bits)) + 1;
      sights.push_back(TSight{j, Length(a, mNodes[j])});
      mLongestSight[site] = std::max(mLongestSight[site], sights.back().length);
    }
  // Shortest first: a search stops at the first sight whose way to the
  // target cannot come below its ceiling (SightsBeyond).
  std::sort(sights.begin(), sights.end(), [](const TSight& x, const TSight& y) {
    return x.length != y.length ? x.length < y.length : x.node < y.node;
  });
  return row;
}

bool TBorderVertexSearch::SeesVertex(int32_t from, int32_t to) {
  const int32_t site = mSiteOf[from - 1];
  const size_t word = mWords * site + static_cast<size_t>(to - 1) / 64;
  const uint64_t bit = uint64_t{1} << ((to - 1) % 64);
  if (mRowKnown[site] || (mTested[word] & bit)) return (mRows[word] & bit) != 0;
  const TPoint& a = mNodes[from];
  const TPoint& b = mNodes[to];
  const bool seen = mEdges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, mBlockers[site]);
  uint64_t* tested = &mTested[mWords * site];
  uint64_t* row = &mRows[mWords * site];
  for (int32_t j : mSiteVertices[mSiteOf[to - 1]]) {
    tested[j / 64] |= uint64_t{1} << (j % 64);
    if (seen) row[j / 64] |= uint64_t{1} << (j % 64);
  }
  return seen;
}

template <typename Visit>
void TBorderVertexSearch::ForEachSight(int32_t node, Visit&& visit) {
  const int32_t vertex = node - 1;
  const uint64_t* row = EnsureRow(vertex);
  if (!mSights.empty()) {
    const std::vector<TSight>& sights = mSights[mSiteOf[vertex]];
    mSightWork += sights.size();
    for (const TSight& sight : sights) visit(sight.node, sight.length);
    return;
  }
  for (size_t w = 0; w < mWords; ++w)
    for (uint64_t bits = row[w]; bits; bits &= bits - 1) {
      const int32_t j = static_cast<int32_t>(w * 64 + __builtin_ctzll(bits)) + 1;
      ++mSightWork;
      visit(j, Length(mNodes[node], mNodes[j]));
    }
}

void TBorderVertexSearch::BeginSearch() {
  const size_t count = mNodes.size();
  mDistance.assign(count, 0);
  mParent.assign(count, -1);
  mSettled.assign(count, 0);
  mBestVerified.assign(count, std::numeric_limits<double>::infinity());
  mStartBlockers = mTargetBlockers = {};
}

void TBorderVertexSearch::Push(const TEntry& entry) {
  mHeap.push_back(entry);
  std::push_heap(mHeap.begin(), mHeap.end(), TLater());
}

bool TBorderVertexSearch::OfferBefore(int32_t a, int32_t b) const {
  return mBestVerified[a] != mBestVerified[b] ? mBestVerified[a] < mBestVerified[b] : mOfferAt[a] < mOfferAt[b];
}

void TBorderVertexSearch::OfferMoveUp(size_t slot) {
  const int32_t node = mOffers[slot];
  while (slot > 0) {
    const size_t parent = (slot - 1) / 2;
    if (!OfferBefore(node, mOffers[parent])) break;
    mOffers[slot] = mOffers[parent];
    mOfferSlot[mOffers[slot]] = static_cast<int32_t>(slot);
    slot = parent;
  }
  mOffers[slot] = node;
  mOfferSlot[node] = static_cast<int32_t>(slot);
}

void TBorderVertexSearch::Offer(int32_t node) {
  if (mOfferSlot[node] < 0) {
    mOffers.push_back(node);
    OfferMoveUp(mOffers.size() - 1);
  } else {
    OfferMoveUp(static_cast<size_t>(mOfferSlot[node]));  // the cost only falls
  }
}

TBorderVertexSearch::TEntry TBorderVertexSearch::TakeOffer() {
  const int32_t top = mOffers.front();
  mOfferSlot[top] = -1;
  const int32_t last = mOffers.back();
  mOffers.pop_back();
  if (!mOffers.empty()) {
    size_t slot = 0;
    const size_t n = mOffers.size();
    while (true) {
      size_t child = 2 * slot + 1;
      if (child >= n) break;
      if (child + 1 < n && OfferBefore(mOffers[child + 1], mOffers[child])) ++child;
      if (!OfferBefore(mOffers[child], last)) break;
      mOffers[slot] = mOffers[child];
      mOfferSlot[mOffers[slot]] = static_cast<int32_t>(slot);
      slot = child;
    }
    mOffers[slot] = last;
    mOfferSlot[last] = static_cast<int32_t>(slot);
  }
  return TEntry{mBestVerified[top], mOfferAt[top], top, mOfferFrom[top], true};
}

void TBorderVertexSearch::Relax(int32_t node) {
  const int32_t target = mVertices + 1;
  const int32_t settledAt = mPosition[node];
  const double base = mDistance[node];
  const TPoint& from = mNodes[node];
  if (node == 0) {
    // The start's sight lines are tested only when their turn comes; its
    // entries wait in a sorted list of their own beside the heap.
    mStartEntries.clear();
    for (int32_t j = 1; j <= target; ++j) {
      const double cost = Length(from, mNodes[j]);
      if (cost < kNoCandidate) mStartEntries.push_back(TEntry{cost, settledAt, j, node, false});
    }
    std::sort(mStartEntries.begin(), mStartEntries.end(),
              [](const TEntry& a, const TEntry& b) { return a.cost != b.cost ? a.cost < b.cost : a.node < b.node; });
    mStartNext = 0;
    return;
  }
  const int32_t site = mSiteOf[node - 1];
  if (!mRowKnown[site] && mEdges.GetWork() < mRowWorkEnd) (void)EnsureRow(node - 1, mRowWorkEnd);
  if (!mRowKnown[site]) {
    // Its candidates by length, each sight line tested when its turn comes.
    mCandidates[node].assign(1, TCandidate{0, 0, ~0});
    PushNextCandidate(node);
  } else {
    ForEachSight(node, [&](int32_t j, double length) {
      const double cost = length + base;
      if (cost >= kNoCandidate || cost >= mBestVerified[j]) return;  // settled nodes hold -infinity
      mBestVerified[j] = cost;
      mOfferFrom[j] = node;
      mOfferAt[j] = settledAt;
      Offer(j);
    });
  }
  const double cost = Length(from, mNodes[target]) + base;
  if (cost < kNoCandidate) Push(TEntry{cost, settledAt, target, node, false});
}

// Below the estimate (cost plus straight distance to the target) of every
// sight of a settled node from one of this length on (its sights come
// shortest first): the node's distance `base` plus the length, or, as the
// target lies at most `reach` (the node's straight distance) from the node,
// twice the length less the reach, less a trace for the rounding.
double TBorderVertexSearch::SightsBeyond(double length, double base, double reach) {
  const double cost = length + base;  // as the offer adds them: no estimate comes below
  const double far = 2 * length - reach + base;
  return std::max(cost, far - (1.0 + 2 * length + reach + base) * 0x1p-40);
}

// The length from which SightsBeyond comes to the ceiling, about.
double TBorderVertexSearch::SightsBeyondFrom(double ceiling, double base, double reach) {
  return std::min(ceiling - base, (ceiling - base + reach) / 2);
}

bool TBorderVertexSearch::Find(const TPoint& s, const TPoint& t, std::vector<TPoint>& path, bool sightTested) {
  path.clear();
  if (!mEdges.PointInWalkableArea(s.x, s.y) || !mEdges.PointInWalkableArea(t.x, t.y)) return false;
  if (!sightTested && mEdges.SegmentInWalkableArea(s.x, s.y, t.x, t.y)) {
    path.push_back(t);
    return true;
  }
  if (mMesh && WantsMesh()) {
    if (FindOnMesh(s, t, path)) {
      ++mMeshFound;
      return true;
    }
    ++mMeshFallBacks;
    path.clear();
  }
  if (mTooLarge) {
    if (!mRefusalLogged)
      PEL_LOG_WARNING(u"FindBorderVertexPath: the border has %d vertices, more than the %d the search takes; no path",
                      mVertices, kMaxNodes - 2);
    mRefusalLogged = true;
    return false;
  }
  Prepare();
  if (mMeasured > kKeptCandidates) {
    // The candidates' heaps of the searches so far are given back.
    for (std::vector<TCandidate>& heap : mCandidates) std::vector<TCandidate>().swap(heap);
    mMeasured = 0;
  }
  mNodes[0] = s;
  mNodes[mVertices + 1] = t;
  mWorkLimit = mEdges.GetWork() + mSightWork + mWorkPerSearch;
  mRowWorkEnd = mEdges.GetWork() + mRowWork;
  switch (mGuidedOn ? FindGuided(path) : EGuided::Unsure) {
    case EGuided::Found:
      ++mGuided;
      return true;
    case EGuided::NoPath:
      ++mGuided;
      path.clear();
      return false;
    case EGuided::GaveUp:
      return GiveUp(path);
    case EGuided::Unsure:
      break;
  }
  ++mFull;
  path.clear();
  const bool found = FindFull(path);
  if (OverBudget() && !found) return GiveUp(path);
  return found;
}

bool TBorderVertexSearch::FindOnMesh(const TPoint& s, const TPoint& t, std::vector<TPoint>& path) {
  const size_t maxNodes = static_cast<size_t>(std::clamp(mWorkPerSearch / 16, kMeshNodesLeast, kMeshNodesMost));
  return mMesh->Find(s, t, mEdges, maxNodes, path);
}

bool TBorderVertexSearch::GiveUp(std::vector<TPoint>& path) {
  ++mGaveUp;
  path.clear();
  if (!mGiveUpLogged)
    PEL_LOG_WARNING(
        u"FindBorderVertexPath: the search over a border of %d vertices gave up after %llu edge and sight-line tests "
        u"(the target may be out of reach, or the border crosses itself); no path",
        mVertices, static_cast<unsigned long long>(mWorkPerSearch));
  mGiveUpLogged = true;
  return false;
}

bool TBorderVertexSearch::SightOfEnd(int32_t from, int32_t to) {
  uint8_t& known = mEndSight[from == 0 ? to : mNodes.size() + from];
  if (!known) known = Visible(from, to) ? 1 : 2;
  return known == 1;
}

double TBorderVertexSearch::ToTarget(int32_t node) {
  double& d = mToTarget[node];
  if (std::isnan(d)) d = Length(mNodes[node], mNodes[mVertices + 1]);
  return d;
}

// Whether the full search's distance and predecessor of the node are
// known; when so, the node holds them. So they are when the predecessor's
// distance is certain and every other candidate comes out dearer: the
// unsettled nodes by the lower bound `open` on cost plus straight distance
// to the target, settled ones by the margin (their distances may differ
// from the full search's by less), or strictly when their own distance is
// certain. A certain candidate within the margin that comes out cheaper
// (the guide settles by costs before their float rounding) is the full
// search's predecessor: the node takes it and its cost. Equal costs, where
// the order of settling would decide, stay unsure, except against the
// start: settled first, it wins every tie. A node on the spot of its
// predecessor (other than the start) may have been settled before it, at
// the same cost from elsewhere: unsure too. The full search ends when it
// settles the target, so the target is no candidate; the start does not see
// the target (tested before the search).
bool TBorderVertexSearch::Certain(int32_t node, double open, double margin, int32_t depth) {
  if (node == 0) return true;
  uint8_t& state = mCertainty[node];
  if (state != kUnknown) return state == kCertain;
  if (depth > kCertainDepth || OverBudget()) return false;
  state = kInProgress;  // met again on the way: unsure
  const int32_t target = mVertices + 1;
  const int32_t from = mParent[node];
  const double length = Length(mNodes[from], mNodes[node]);
  bool certain = (length > 0 || from == 0) && Certain(from, open, margin, depth + 1);
  // The predecessor's distance is the full search's now.
  const double cost = length + mDistance[from];
  // The candidate the full search takes: the least cost, the start winning
  // a tie (settled first); a tie between two others is the settle order's.
  int32_t best = from;
  double bestCost = cost;
  bool tied = false, twin = false;
  // On the start's spot nothing comes cheaper.
  for (size_t i = 0; certain && cost > 0 && i < mGuidedOrder.size(); ++i) {
    const int32_t k = mGuidedOrder[i];
    if (k == from || k == node || k == target || (k == 0 && node == target)) continue;
    const double near = Length(mNodes[k], mNodes[node]) + mDistance[k];
    if (near >= cost + margin || near >= kNoCandidate) continue;
    bool seen;
    if (k == 0 || node == target) {
      seen = SightOfEnd(k, node);
    } else {
      seen = SeesVertex(k, node);
    }
    if (!seen) continue;
    // A twin on the node's spot with the same predecessor has the node's
    // candidates: whichever of the two settles first, the other keeps the
    // predecessor unless the twin's stored distance came out below the cost.
    if (mNodes[k] == mNodes[node] && mParent[k] == from) {
      certain = near >= cost;
      twin = true;
      continue;
    }
    if (!Certain(k, open, margin, depth + 1)) {
      certain = false;
      break;
    }
    // Within the rounding of the stored distances a competitor may come out
    // cheaper than the way the guide found: the full search takes it.
    const double other = Length(mNodes[k], mNodes[node]) + mDistance[k];
    if (other < bestCost || (other == bestCost && k == 0)) {
      tied = false;
      best = k;
      bestCost = other;
    } else if (other == bestCost && best != 0) {
      tied = true;
    }
  }
  // A row stopped by the budget may have left a sight line out.
  certain = certain && !OverBudget() && !tied && !(twin && best != from) &&
            open - ToTarget(node) >= bestCost + margin;
  if (certain) {
    mParent[node] = best;
    mDistance[node] = static_cast<float>(bestCost);
  }
  state = certain ? kCertain : kUnsure;
  return certain;
}

int32_t TBorderVertexSearch::NextCandidate(int32_t node, bool byWay, double& length) {
  std::vector<TCandidate>& heap = mCandidates[node];
  const TPoint& from = mNodes[node];
  const int32_t target = mVertices + 1;
  while (!heap.empty()) {
    const TCandidate top = heap.front();
    std::pop_heap(heap.begin(), heap.end(), TCandidateLater());
    heap.pop_back();
    if (top.ref >= 0) {
      if (mSettled[top.ref]) continue;
      length = top.length;
      return top.ref;
    }
    const TBox& box = mBoxes[~top.ref];
    if (box.left < 0) {
      // Sight lines known to be blocked are left out.
      const size_t row = node > 0 ? mWords * static_cast<size_t>(mSiteOf[node - 1]) : 0;
      const bool known = node > 0 && mRowKnown[mSiteOf[node - 1]];
      for (int32_t k = box.begin; k < box.end; ++k) {
        const int32_t j = mTreeOrder[k];
        if (mSettled[j]) continue;
        if (node > 0) {
          const size_t word = row + static_cast<size_t>(j - 1) / 64;
          const uint64_t bit = uint64_t{1} << ((j - 1) % 64);
          if ((known || (mTested[word] & bit)) && !(mRows[word] & bit)) continue;
        }
        mSightWork += kMeasureWork;
        ++mMeasured;
        const double d = Length(from, mNodes[j]);
        heap.push_back(TCandidate{byWay ? d + ToTarget(j) : d, d, j});
        std::push_heap(heap.begin(), heap.end(), TCandidateLater());
      }
      continue;
    }
    const double x = from.x, y = from.y, tx = mNodes[target].x, ty = mNodes[target].y;
    for (int32_t half = box.left; half <= box.left + 1; ++half) {
      // Below every key of the box: the distance to it (by way: from both
      // ends, or the straight way), less a trace for the rounding.
      const TBox& b = mBoxes[half];
      const double dx = std::max({b.minX - x, x - b.maxX, 0.0}), dy = std::max({b.minY - y, y - b.maxY, 0.0});
      double bound = std::sqrt(dx * dx + dy * dy);
      if (byWay) {
        const double ex = std::max({b.minX - tx, tx - b.maxX, 0.0}), ey = std::max({b.minY - ty, ty - b.maxY, 0.0});
        bound = std::max(bound + std::sqrt(ex * ex + ey * ey), ToTarget(node));
      }
      heap.push_back(TCandidate{bound * (1 - 0x1p-40), 0, ~half});
      std::push_heap(heap.begin(), heap.end(), TCandidateLater());
    }
  }
  return -1;
}

void TBorderVertexSearch::PushNextCandidate(int32_t node) {
  double length;
  const int32_t j = NextCandidate(node, false, length);
  const double cost = length + mDistance[node];
  // By length: the rest cost no less.
  if (j >= 0 && cost < kNoCandidate) Push(TEntry{cost, mPosition[node], j, node, false, true});
}

void TBorderVertexSearch::PopEntry() {
  const TEntry top = mHeap.front();
  std::pop_heap(mHeap.begin(), mHeap.end(), TLater());
  mHeap.pop_back();
  if (top.head) PushNextCandidate(top.from);
}

TBorderVertexSearch::EGuided TBorderVertexSearch::FindGuided(std::vector<TPoint>& path) {
  const int32_t count = mVertices + 2;
  const int32_t target = count - 1;
  BeginSearch();
  mToTarget.assign(count, std::numeric_limits<double>::quiet_NaN());
  mToTarget[target] = 0;
  mEndSight.assign(2 * static_cast<size_t>(count), 0);
  mDepth.assign(count, 0);
  mGuidedOrder.clear();
  mRank.resize(count);
  // Costs this large may meet the full search's limit, where the two could
  // part ways: such searches are left to it.
  bool nearLimit = false;
  // Most entries are never taken: those at or above the ceiling wait
  // beside the heap, which thus holds the least entries while it holds any;
  // when it runs dry the ceiling rises past the least waiting one and those
  // below it move in. The start's and the listed rows' offers beyond the
  // ceiling are not even made: such a node is noted with the least of them
  // and makes them when the ceiling passes it, in the order the nodes were
  // settled, so that among equal offers the earliest stays, as when all are
  // made at once. The ceiling starts a sixteenth of the straight way above it
  // (the ways taken are mostly not much longer), and each rise doubles the
  // step.
  mGuidedHeap.clear();
  mGuidedWaiting.clear();
  mDeferred.clear();
  double step = ToTarget(0) / 16 + 1;
  double ceiling = ToTarget(0) + step, leastWaiting = std::numeric_limits<double>::infinity();
  auto entry = [&](int32_t node, int32_t from, double cost, uint8_t kind) {
    if (cost >= kNoCandidate / 2) {
      nearLimit = true;
      return false;
    }
    const TGuidedEntry e{cost + ToTarget(node), cost, node, from, mRank[from], kind};
    if (e.estimate < ceiling) {
      mGuidedHeap.push_back(e);
      return true;
    }
    mGuidedWaiting.push_back(e);
    leastWaiting = std::min(leastWaiting, e.estimate);
    return false;
  };
  // A verified offer of the node's listed row below the ceiling (rows are
  // listed over borders whose every way to the target is known at once);
  // the estimate of one at or above it (left for later), else -1.
  auto offer = [&](int32_t node, const TSight& sight, double base, double from) {
    const int32_t j = sight.node;
    const double cost = sight.length + base;
    const double estimate = cost + mToTarget[j];
    if (estimate < from) return -1.0;  // made before
    if (estimate >= ceiling) return estimate;
    if (cost < mBestVerified[j]) {
      mBestVerified[j] = cost;
      entry(j, node, cost, TGuidedEntry::kVerified);
    }
    return -1.0;
  };
  // The offers of a vertex's listed row from `below` up to the ceiling; the
  // least estimate of those left, or a bound below it from the first sight
  // past the ceiling on (the row comes shortest first).
  auto offerRow = [&](int32_t node, double below) {
    const double base = mDistance[node], reach = ToTarget(node);
    const double from = SightsBeyondFrom(ceiling, base, reach);
    double least = std::numeric_limits<double>::infinity();
    for (const TSight& sight : mSights[mSiteOf[node - 1]]) {
      if (sight.length >= from) {
        const double beyond = SightsBeyond(sight.length, base, reach);
        if (beyond >= ceiling) return std::min(least, beyond);
      }
      if (mSettled[sight.node]) continue;
      const double left = offer(node, sight, base, below);
      if (left >= 0) least = std::min(least, left);
    }
    return least;
  };
  // The noted node's offers from `below` up to the ceiling; the least of
  // those left.
  auto makeOffers = [&](TDeferred& d) {
    double least = std::numeric_limits<double>::infinity();
    if (d.node == 0) {
      for (int32_t j = 1; j < target; ++j) {
        if (mSettled[j]) continue;
        const double estimate = mStartCost[j] + mToTarget[j];
        if (estimate < d.below) continue;
        if (estimate >= ceiling)
          least = std::min(least, estimate);
        else
          entry(j, 0, mStartCost[j], TGuidedEntry::kTest);
      }
    } else {
      least = offerRow(d.node, d.below);
    }
    d.below = ceiling;
    d.least = least;
  };
  // A noted node looks over its offers again at each rise it meets: after
  // the fourth rise every offer is made.
  int rises = 0;
  auto raiseCeiling = [&] {
    ceiling = ++rises > 4 ? std::numeric_limits<double>::infinity() : leastWaiting + step;
    step *= 2;
    leastWaiting = std::numeric_limits<double>::infinity();
    size_t kept = 0;
    for (const TGuidedEntry& e : mGuidedWaiting) {
      if (e.estimate < ceiling) {
        mGuidedHeap.push_back(e);
      } else {
        mGuidedWaiting[kept++] = e;
        leastWaiting = std::min(leastWaiting, e.estimate);
      }
    }
    mGuidedWaiting.resize(kept);
    kept = 0;
    for (TDeferred d : mDeferred) {
      if (d.least < ceiling) makeOffers(d);
      if (d.least == std::numeric_limits<double>::infinity()) continue;
      mDeferred[kept++] = d;
      leastWaiting = std::min(leastWaiting, d.least);
    }
    mDeferred.resize(kept);
    std::make_heap(mGuidedHeap.begin(), mGuidedHeap.end(), TGuidedLater());
  };
  int32_t deepest = 0;
  auto settle = [&](int32_t node, int32_t from, double cost) {
    mDistance[node] = static_cast<float>(cost);
    mParent[node] = from;
    mSettled[node] = 1;
    if (from >= 0) deepest = std::max(deepest, mDepth[node] = mDepth[from] + 1);
    mRank[node] = static_cast<int32_t>(mGuidedOrder.size());
    mGuidedOrder.push_back(node);
  };
  settle(0, -1, 0);
  auto push = [&](int32_t node, int32_t from, double cost, uint8_t kind) {
    if (entry(node, from, cost, kind)) std::push_heap(mGuidedHeap.begin(), mGuidedHeap.end(), TGuidedLater());
  };
  // The node's next candidate not settled yet, if any, into the heap.
  auto pushHead = [&](int32_t node) {
    double length;
    const int32_t j = NextCandidate(node, true, length);
    if (j >= 0) push(j, node, length + mDistance[node], TGuidedEntry::kHead);
  };
  // A settled vertex whose row is known offers the vertices it sees; else
  // its candidates come from the root box on. Rows are completed within an
  // allowance of edge work per search (later walks find them known; a row
  // stopped half way keeps the sight lines it tested).
  auto relax = [&](int32_t node) {
    const int32_t site = node > 0 ? mSiteOf[node - 1] : -1;
    if (site >= 0 && !mRowKnown[site] && mEdges.GetWork() < mRowWorkEnd) (void)EnsureRow(node - 1, mRowWorkEnd);
    if (site >= 0 && mRowKnown[site] && !mSights.empty()) {
      const double base = mDistance[node];
      const std::vector<TSight>& sights = mSights[site];
      mSightWork += sights.size();
      const size_t before = mGuidedHeap.size();
      // Costs near the limit only where the row's longest sight reaches it.
      if (base + mLongestSight[site] >= kNoCandidate / 2)
        for (const TSight& sight : sights)
          if (!mSettled[sight.node] && sight.length + base >= kNoCandidate / 2) nearLimit = true;
      const double least = offerRow(node, -std::numeric_limits<double>::infinity());
      for (size_t k = before + 1; k <= mGuidedHeap.size(); ++k)
        std::push_heap(mGuidedHeap.begin(), mGuidedHeap.begin() + static_cast<std::ptrdiff_t>(k), TGuidedLater());
      if (least < std::numeric_limits<double>::infinity()) {
        mDeferred.push_back(TDeferred{node, least, ceiling});
        leastWaiting = std::min(leastWaiting, least);
      }
    } else if (site >= 0 && mRowKnown[site]) {
      const double base = mDistance[node];
      ForEachSight(node, [&](int32_t j, double length) {
        const double cost = length + base;
        if (mSettled[j] || cost >= mBestVerified[j]) return;
        mBestVerified[j] = cost;
        push(j, node, cost, TGuidedEntry::kVerified);
      });
    } else {
      mCandidates[node].assign(1, TCandidate{0, 0, ~0});
      pushHead(node);
    }
    if (node != 0) push(target, node, Length(mNodes[node], mNodes[target]) + mDistance[node], TGuidedEntry::kTest);
  };
  // The distances are stored as floats: one settled the way the full search
  // would not settle it (at a near tie the guide may reverse) is off by at
  // most a float step per node on its way from the start. Past the target
  // the search goes on until every node left is two margins behind it.
  double reached = -1;
  auto margin = [&] { return (deepest + 2) * std::ldexp(1.0 + 2 * reached, -21); };
  // The start's candidates (it does not see the target), tested when taken:
  // over a small border all of them into the heap at once (quicker there
  // than their walk over the boxes).
  if (mStartAtOnce) {
    // Every vertex gets an entry: its way to the target is needed at once.
    // The start's offers below the ceiling are made as the lengths come
    // (nothing but the start is settled yet); it is noted for the rest.
    mStartCost.resize(count);
    const size_t vertices = static_cast<size_t>(mVertices);
    LengthsFrom(mNodes[target].x, mNodes[target].y, mVertexX.data(), mVertexY.data(), vertices, &mToTarget[1]);
    LengthsFrom(mNodes[0].x, mNodes[0].y, mVertexX.data(), mVertexY.data(), vertices, &mStartCost[1]);
    double longest = 0, least = std::numeric_limits<double>::infinity();
    for (int32_t j = 1; j < target; ++j) {
      const double toTarget = mToTarget[j], cost = mStartCost[j];
      longest = std::max(longest, cost);
      const double estimate = cost + toTarget;
      if (estimate >= ceiling)
        least = std::min(least, estimate);
      else
        entry(j, 0, cost, TGuidedEntry::kTest);
    }
    nearLimit = nearLimit || longest >= kNoCandidate / 2;
    if (least < std::numeric_limits<double>::infinity()) {
      mDeferred.push_back(TDeferred{0, least, ceiling});
      leastWaiting = std::min(leastWaiting, least);
    }
    std::make_heap(mGuidedHeap.begin(), mGuidedHeap.end(), TGuidedLater());
  } else {
    relax(0);
  }
  while (!mGuidedHeap.empty() || !mGuidedWaiting.empty() || !mDeferred.empty()) {
    if (OverBudget()) return EGuided::GaveUp;
    // A rise may find every offer it makes taken already.
    while (mGuidedHeap.empty() && (!mGuidedWaiting.empty() || !mDeferred.empty()) &&
           !(reached >= 0 && leastWaiting >= reached + 2 * margin()))
      raiseCeiling();
    if (mGuidedHeap.empty()) break;
    const TGuidedEntry next = mGuidedHeap.front();
    if (reached >= 0 && next.estimate >= reached + 2 * margin()) break;
    std::pop_heap(mGuidedHeap.begin(), mGuidedHeap.end(), TGuidedLater());
    mGuidedHeap.pop_back();
    if (next.kind == TGuidedEntry::kHead) {
      ++mSightWork;
      pushHead(next.from);
    }
    if (mSettled[next.node]) continue;
    if (next.kind == TGuidedEntry::kVerified) {
      if (next.cost > mBestVerified[next.node]) continue;
    } else if (next.from == 0 || next.node == target ? !SightOfEnd(next.from, next.node)
                                                     : !SeesVertex(next.from, next.node)) {
      continue;
    }
    settle(next.node, next.from, next.cost);
    if (next.node == target)
      reached = next.cost;
    else
      relax(next.node);
  }
  if (nearLimit) return EGuided::Unsure;
  if (reached < 0) return EGuided::NoPath;
  const double bound = mGuidedHeap.empty() ? leastWaiting : mGuidedHeap.front().estimate;
  // From the start on, so that each node finds its predecessor proven; a
  // node may take another predecessor on the way (each proven before it is
  // taken), so the chain is followed again until it holds.
  mCertainty.assign(count, kUnknown);
  for (bool changed = true; changed;) {
    mChainNodes.clear();
    for (int32_t at = target; at != 0; at = mParent[at]) mChainNodes.push_back(at);
    std::reverse(mChainNodes.begin(), mChainNodes.end());
    changed = false;
    for (int32_t node : mChainNodes) {
      const int32_t before = mParent[node];
      if (!Certain(node, bound, margin(), 0)) return OverBudget() ? EGuided::GaveUp : EGuided::Unsure;
      changed = changed || mParent[node] != before;
    }
  }
  for (int32_t node : mChainNodes)
    if (node != target) path.push_back(mNodes[node]);
  return EGuided::Found;
}

bool TBorderVertexSearch::FindFull(std::vector<TPoint>& path) {
  const int32_t count = mVertices + 2;
  const int32_t target = count - 1;
  BeginSearch();
  mPosition.resize(count);
  mAt.resize(count);
  for (int32_t i = 0; i < count; ++i) mPosition[i] = mAt[i] = i;
  mHeap.clear();
  mOffers.clear();
  mOfferSlot.assign(count, -1);
  mOfferFrom.resize(count);
  mOfferAt.resize(count);
  mStartEntries.clear();
  mStartNext = 0;
  mSettled[0] = 1;
  mSettledCount = 1;
  Relax(0);
  while (true) {
    // The next entry by cost, then by the settle position of the node it
    // comes from: from the start's list, the heap of entries still to be
    // tested, or the verified offers (one per node, each its best).
    while (mStartNext < mStartEntries.size() && mSettled[mStartEntries[mStartNext].node]) ++mStartNext;
    while (!mHeap.empty() && mSettled[mHeap.front().node]) PopEntry();
    const TEntry* next = nullptr;
    TEntry offer;
    if (mStartNext < mStartEntries.size()) next = &mStartEntries[mStartNext];
    if (!mHeap.empty() && (!next || TLater()(*next, mHeap.front()))) next = &mHeap.front();
    if (!mOffers.empty()) {
      const int32_t j = mOffers.front();
      offer = TEntry{mBestVerified[j], mOfferAt[j], j, mOfferFrom[j], true};
      if (!next || TLater()(*next, offer)) next = &offer;
    }
    if (!next || OverBudget()) break;
    // Equal cost from the same settled node: the lower table position wins.
    // Only the start's entries come from the start (position 0).
    const double cost = next->cost;
    const int32_t settledAt = next->settledAt;
    mGroup.clear();
    for (; mStartNext < mStartEntries.size() && settledAt == 0 && mStartEntries[mStartNext].cost == cost;
         ++mStartNext)
      if (!mSettled[mStartEntries[mStartNext].node]) mGroup.push_back(mStartEntries[mStartNext]);
    // A node's next candidate follows its taken one at once: one of the
    // same cost joins the group.
    while (!mHeap.empty() && mHeap.front().cost == cost && mHeap.front().settledAt == settledAt) {
      if (!mSettled[mHeap.front().node]) {
        mGroup.push_back(mHeap.front());
        mGroup.back().head = false;
      }
      PopEntry();
    }
    while (!mOffers.empty() && mBestVerified[mOffers.front()] == cost && mOfferAt[mOffers.front()] == settledAt)
      mGroup.push_back(TakeOffer());
    // Mostly one or two entries: an insertion sort, stable, without a buffer.
    if (mGroup.size() > 16)
      std::stable_sort(mGroup.begin(), mGroup.end(),
                       [&](const TEntry& a, const TEntry& b) { return mPosition[a.node] < mPosition[b.node]; });
    for (size_t g = 1; g < mGroup.size(); ++g)
      for (size_t k = g; k > 0 && mPosition[mGroup[k].node] < mPosition[mGroup[k - 1].node]; --k)
        std::swap(mGroup[k], mGroup[k - 1]);
    size_t winner = mGroup.size();
    for (size_t g = 0; g < mGroup.size(); ++g) {
      const TEntry& e = mGroup[g];
      if (e.verified || (e.from > 0 && e.node != target ? SeesVertex(e.from, e.node) : Visible(e.from, e.node))) {
        winner = g;
        break;
      }
    }
    if (winner == mGroup.size()) continue;
    for (size_t g = winner + 1; g < mGroup.size(); ++g) {
      if (mGroup[g].verified)
        Offer(mGroup[g].node);
      else
        Push(mGroup[g]);
    }
    const TEntry chosen = mGroup[winner];
    const int32_t node = chosen.node;
    mDistance[node] = static_cast<float>(chosen.cost);
    mParent[node] = chosen.from;
    // The chosen node takes the first unsettled position, whose node moves
    // to the chosen one's.
    const int32_t vacated = mPosition[node];
    const int32_t moved = mAt[mSettledCount];
    mAt[vacated] = moved;
    mPosition[moved] = vacated;
    mAt[mSettledCount] = node;
    mPosition[node] = mSettledCount;
    ++mSettledCount;
    mSettled[node] = 1;
    mBestVerified[node] = -std::numeric_limits<double>::infinity();
    if (mOfferSlot[node] >= 0) {
      // Settled by another entry: its offer rises to the top and leaves.
      OfferMoveUp(static_cast<size_t>(mOfferSlot[node]));
      (void)TakeOffer();
    }
    if (node == target) {
      for (int32_t at = mParent[target]; at > 0; at = mParent[at]) path.push_back(mNodes[at]);
      std::reverse(path.begin(), path.end());
      return true;
    }
    Relax(node);
  }
  return false;
}

}  // namespace pel_waysystem
