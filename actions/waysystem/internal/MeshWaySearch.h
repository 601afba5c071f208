// The any-angle search over the walkable triangles, for borders too large
// for the border-vertex table: an A* over intervals of triangle edges, each
// seen from a root (the start or a border vertex) through the triangles
// behind it, by the straight distance to the target through the interval.
// A node passes into the triangle across its edge: the part of that
// triangle's far edges in sight of the root goes on with the same root; at an
// interval end on a vertex the shadow behind it goes on from that vertex (the
// path turns there), around the vertex no further than a half turn. Where
// rings touch at a vertex, its triangles fall in fans not joined by edges; a
// path may pass the vertex from any of them into any other. The first
// target reached is of the shortest length through the triangles; among
// equally long paths it is whichever the order of the heap gives. Every
// turning point is a triangle vertex, so every path point is integral.
//
// The mesh is built by the first search after a load from the
// triangulation's indexed triangles, joined by the neighbours it gave (or
// across an edge that exactly one other triangle has the other way round):
// the load does not wait for it. A
// search keeps its nodes between calls. It knows
// nothing of the polygon rule: its caller checks the legs it returns. Main
// thread only, like the way system that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "actions/waysystem/Triangulation.h"
#include "foundation/Geometry.h"

namespace pel_waysystem {

class TBorderEdges;

class TMeshWaySearch {
 public:
  explicit TMeshWaySearch(TIndexedTriangles triangles) : mSource(std::move(triangles)) {}
  // The turning points from s to t (without either; empty when the mesh
  // sees t from s), of the shortest path whose every leg passes the segment
  // rule of `edges` (a path whose leg fails it is passed over, and the search
  // goes on to the next). False when s or t is in no triangle, when the
  // search runs out of triangles, when it would make more than `maxNodes`
  // nodes, or when more than kRejectedPaths paths failed the rule.
  bool Find(const TPoint& s, const TPoint& t, const TBorderEdges& edges, size_t maxNodes, std::vector<TPoint>& path);
  static constexpr int kRejectedPaths = 16;

 private:
  struct TTriangle {
    int32_t v[3];        // counter-clockwise (y up): the inside is left of each edge v[i] -> v[i + 1]
    int32_t next[3];     // the triangle across edge i, or -1
    int8_t nextEdge[3];  // that triangle's index of the edge
  };
  struct TNode {
    double lo, hi;  // the interval along the entry edge, 0 at v[edge], 1 at v[edge + 1]
    double cost;    // the root's distance from the start
    int32_t root;
    int32_t triangle;  // the one the node passes into; -1 the target
    int32_t parent;
    int32_t reference;  // a root at an end of the entry edge: the root it turned from
    int8_t edge;
  };
  void Build();
  // The triangles joined by the neighbours the triangulation gave (false,
  // and half done, when one is not the triangle across that edge), or by
  // their edges: across an edge that exactly one other triangle has the
  // other way round.
  bool JoinAsGiven(const std::vector<std::array<int32_t, 3>>& next);
  void JoinByEdges();
  void Locate(const TPoint& p, std::vector<int32_t>& found);
  double Estimate(const TNode& node) const;
  void Push(const TNode& node);
  // A node that passes from `triangle` over its edge `edge`, the interval
  // given along that edge.
  void Across(int32_t parent, int32_t triangle, int edge, double lo, double hi, int32_t root, double cost,
              int32_t reference);
  // Whether a path may turn at `vertex` at that cost (no cheaper way came to
  // it yet); remembers the cost.
  bool MayTurnAt(int32_t vertex, double cost);
  // At a vertex where rings touch: on from it into every triangle around it
  // (once per cost).
  void PassTouchingVertex(int32_t parent, int32_t vertex, double cost);
  void Expand(int32_t at);
  // The path of a node that reached the target, and whether its legs pass.
  bool PathOf(int32_t at, const TBorderEdges& edges, std::vector<TPoint>& path);

  TIndexedTriangles mSource;  // until the mesh is built
  bool mBuilt = false;
  std::vector<TPoint> mPoints;  // the vertices, then the start and the target
  std::vector<TTriangle> mTriangles;
  // Per vertex: whether rings touch there (more than two edges of one
  // triangle only meet at it), and for those the triangles around it.
  std::vector<uint8_t> mTouching;
  std::vector<int32_t> mAroundStart, mAround;
  // Point location: a grid of cells, each with the triangles whose bounding
  // boxes touch it.
  int64_t mGridX = 0, mGridY = 0;
  int mCellShift = 0;  // cells of 2^mCellShift pixels
  int32_t mColumns = 0, mRows = 0;
  std::vector<int32_t> mCellStart, mCellTriangles;
  // Per search.
  int32_t mStart = 0, mTarget = 0;
  std::vector<TNode> mNodes;
  struct TOpen {
    double estimate;
    int32_t node;
  };
  // The heap's order: the least estimate on top, the earlier node among equals.
  static bool Later(const TOpen& a, const TOpen& b) {
    return a.estimate != b.estimate ? a.estimate > b.estimate : a.node > b.node;
  }
  std::vector<TOpen> mOpen;
  std::vector<double> mTurnCost, mPassCost;
  std::vector<uint32_t> mTargetMark;  // triangles holding the target: the search's stamp
  uint32_t mStamp = 0;
  std::vector<int32_t> mFound;
};

}  // namespace pel_waysystem
