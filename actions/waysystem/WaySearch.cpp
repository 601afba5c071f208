#include "actions/waysystem/internal/WaySearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <queue>
#include <unordered_map>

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

double Length(const TPoint& a, const TPoint& b) {
  const double dx = static_cast<double>(int64_t{b.x} - a.x);
  const double dy = static_cast<double>(int64_t{b.y} - a.y);
  return std::sqrt(dx * dx + dy * dy);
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

TBorderVertexSearch::TBorderVertexSearch(const TPolygonList& polygons, const TBorderEdges& edges) : mEdges(edges) {
  mNodes.emplace_back();
  for (size_t i = 0; i < polygons.GetCount(); ++i)
    for (const TPoint& p : *polygons.Get(i)) mNodes.push_back(p);
  mVertices = static_cast<int32_t>(mNodes.size() - 1);
  mNodes.emplace_back();
  mTooLarge = mNodes.size() > static_cast<size_t>(kMaxNodes);
  if (mTooLarge) return;
  mWords = (static_cast<size_t>(mVertices) + 63) / 64;
  mRows.assign(mWords * mVertices, 0);
  mRowKnown.assign(mVertices, 0);
  if (mVertices <= kListedVertices) mSights.resize(mVertices);
  // Up to a budget of work: borders of long edges that cross each other
  // everywhere leave the rest to the walks.
  const uint64_t budget = mEdges.GetWork() + kLoadWork;
  if (mVertices <= kRowsAtLoad)
    for (int32_t vertex = 0; vertex < mVertices && mEdges.GetWork() < budget; ++vertex) EnsureRow(vertex);
}

// Only the start's and the target's sight lines are tested during a search:
// the edges that blocked the last few from the same end are tried first.
bool TBorderVertexSearch::Visible(int32_t from, int32_t to) {
  const TPoint& a = mNodes[from];
  const TPoint& b = mNodes[to];
  return mEdges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, from == 0 ? mStartBlockers : mTargetBlockers);
}

void TBorderVertexSearch::EnsureRow(int32_t vertex) {
  if (mRowKnown[vertex]) return;
  mRowKnown[vertex] = 1;
  uint64_t* row = &mRows[mWords * vertex];
  TBorderEdges::TLikelyBlockers blockers;
  const TPoint& a = mNodes[vertex + 1];
  for (int32_t j = 0; j < mVertices; ++j) {
    const TPoint& b = mNodes[j + 1];
    if (j != vertex && mEdges.SegmentInWalkableArea(a.x, a.y, b.x, b.y, blockers)) row[j / 64] |= uint64_t{1} << (j % 64);
  }
  if (mSights.empty()) return;
  std::vector<TSight>& sights = mSights[vertex];
  for (size_t w = 0; w < mWords; ++w)
    for (uint64_t bits = row[w]; bits; bits &= bits - 1) {
      const int32_t j = static_cast<int32_t>(w * 64 + __builtin_ctzll(bits)) + 1;
      sights.push_back(TSight{j, Length(mNodes[vertex + 1], mNodes[j])});
    }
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
  const int32_t vertex = node - 1;
  EnsureRow(vertex);
  auto offer = [&](int32_t j, double cost) {
    if (cost >= kNoCandidate || cost >= mBestVerified[j]) return;  // settled nodes hold -infinity
    mBestVerified[j] = cost;
    mOfferFrom[j] = node;
    mOfferAt[j] = settledAt;
    Offer(j);
  };
  if (!mSights.empty()) {
    for (const TSight& sight : mSights[vertex])
      offer(sight.node, sight.length + base);
  } else {
    const uint64_t* row = &mRows[mWords * vertex];
    for (size_t w = 0; w < mWords; ++w) {
      for (uint64_t bits = row[w]; bits; bits &= bits - 1) {
        const int32_t j = static_cast<int32_t>(w * 64 + __builtin_ctzll(bits)) + 1;
        offer(j, Length(from, mNodes[j]) + base);
      }
    }
  }
  const double cost = Length(from, mNodes[target]) + base;
  if (cost < kNoCandidate) Push(TEntry{cost, settledAt, target, node, false});
}

bool TBorderVertexSearch::Find(const TPoint& s, const TPoint& t, std::vector<TPoint>& path) {
  path.clear();
  if (!mEdges.PointInWalkableArea(s.x, s.y) || !mEdges.PointInWalkableArea(t.x, t.y)) return false;
  if (mEdges.SegmentInWalkableArea(s.x, s.y, t.x, t.y)) {
    path.push_back(t);
    return true;
  }
  if (mTooLarge) {
    if (!mRefusalLogged)
      PEL_LOG_WARNING(u"FindBorderVertexPath: the border has %d vertices, more than the %d the search takes; no path",
                      mVertices, kMaxNodes - 2);
    mRefusalLogged = true;
    return false;
  }
  const int32_t count = mVertices + 2;
  const int32_t target = count - 1;
  mNodes[0] = s;
  mNodes[target] = t;
  mDistance.assign(count, 0);
  mParent.assign(count, -1);
  mSettled.assign(count, 0);
  mBestVerified.assign(count, std::numeric_limits<double>::infinity());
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
  mStartBlockers = mTargetBlockers = {};
  mSettled[0] = 1;
  mSettledCount = 1;
  Relax(0);
  while (true) {
    // The next entry by cost, then by the settle position of the node it
    // comes from: from the start's list, the heap of entries still to be
    // tested, or the verified offers (one per node, each its best).
    while (mStartNext < mStartEntries.size() && mSettled[mStartEntries[mStartNext].node]) ++mStartNext;
    while (!mHeap.empty() && mSettled[mHeap.front().node]) {
      std::pop_heap(mHeap.begin(), mHeap.end(), TLater());
      mHeap.pop_back();
    }
    const TEntry* next = nullptr;
    TEntry offer;
    if (mStartNext < mStartEntries.size()) next = &mStartEntries[mStartNext];
    if (!mHeap.empty() && (!next || TLater()(*next, mHeap.front()))) next = &mHeap.front();
    if (!mOffers.empty()) {
      const int32_t j = mOffers.front();
      offer = TEntry{mBestVerified[j], mOfferAt[j], j, mOfferFrom[j], true};
      if (!next || TLater()(*next, offer)) next = &offer;
    }
    if (!next) break;
    // Equal cost from the same settled node: the lower table position wins.
    // Only the start's entries come from the start (position 0).
    const double cost = next->cost;
    const int32_t settledAt = next->settledAt;
    mGroup.clear();
    for (; mStartNext < mStartEntries.size() && settledAt == 0 && mStartEntries[mStartNext].cost == cost;
         ++mStartNext)
      if (!mSettled[mStartEntries[mStartNext].node]) mGroup.push_back(mStartEntries[mStartNext]);
    while (!mHeap.empty() && mHeap.front().cost == cost && mHeap.front().settledAt == settledAt) {
      if (!mSettled[mHeap.front().node]) mGroup.push_back(mHeap.front());
      std::pop_heap(mHeap.begin(), mHeap.end(), TLater());
      mHeap.pop_back();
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
      if (mGroup[g].verified || Visible(mGroup[g].from, mGroup[g].node)) {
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
