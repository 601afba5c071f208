/*
 * Triangulates a polygon with holes through CGAL and hands back its triangles in whole-number
 * points. The outline and the holes go in as closed rings of constrained edges, MarkLevels then
 * numbers the faces by the constrained edges between them and the outside, and the faces of level
 * 1 are copied out. The numbering has to follow the last ring, because an insertion changes the
 * faces.
 */
#include "tests/reference/CgalTriangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <cmath>
#include <list>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_2<K>;
using Fbb = CGAL::Triangulation_face_base_with_info_2<int, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbb>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;

// Nesting level of every face: 0 outside, +1 across each constrained edge.
void MarkLevels(Cdt& cdt) {
  for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info() = -1;
  std::list<Cdt::Edge> border;
  // Fills one region up to its constrained edges, which it leaves in `border`. Two neighbours can
  // queue the same face, so the level is tested again after the pop.
  auto flood = [&](Cdt::Face_handle start, int level) {
    if (start->info() != -1) return;
    std::list<Cdt::Face_handle> queue{start};
    while (!queue.empty()) {
      Cdt::Face_handle f = queue.front();
      queue.pop_front();
      if (f->info() != -1) continue;
      f->info() = level;
      for (int i = 0; i < 3; ++i) {
        Cdt::Face_handle n = f->neighbor(i);
        if (n->info() != -1) continue;
        if (cdt.is_constrained(Cdt::Edge(f, i)))
          border.push_back(Cdt::Edge(f, i));
        else
          queue.push_back(n);
      }
    }
  };
  flood(cdt.infinite_face(), 0);
  while (!border.empty()) {
    Cdt::Edge e = border.front();
    border.pop_front();
    Cdt::Face_handle n = e.first->neighbor(e.second);
    // Several border edges can lead into one region; the first to arrive sets its level.
    if (n->info() == -1) flood(n, e.first->info() + 1);
  }
}

}  // namespace

std::vector<TReferenceTriangle> CgalTriangulatePolygon(const TPointList& outline,
                                                       const std::vector<const TPointList*>& holes) {
  Cdt cdt;
  auto addRing = [&](const TPointList& ring) {
    std::vector<K::Point_2> points;
    for (const TPoint& p : ring) points.emplace_back(p.x, p.y);
    if (points.size() >= 2) cdt.insert_constraint(points.begin(), points.end(), true);
  };
  addRing(outline);
  for (const TPointList* hole : holes) addRing(*hole);
  MarkLevels(cdt);
  std::vector<TReferenceTriangle> out;
  for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
    // Level 1 lies between outline and holes; the inside of a hole is one edge further, at 2.
    if (f->info() != 1) continue;
    TReferenceTriangle t;
    for (int i = 0; i < 3; ++i) {
      const K::Point_2& p = f->vertex(i)->point();
      t[i] = TPoint(static_cast<int32_t>(std::lround(p.x())), static_cast<int32_t>(std::lround(p.y())));
    }
    out.push_back(t);
  }
  return out;
}
