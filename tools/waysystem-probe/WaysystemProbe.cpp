// waysystem-probe [--triangles] FILE FROM TO
// FILE holds a way system's border, one "x,y" per line and "-10000,-10000"
// between polygons (blank lines and lines starting with '#' are skipped).
// Prints the walk from FROM to TO ("x,y"), one point per line, ending at the
// point the walk arrives at; or "unreachable" and the point the walk stays
// at. With --triangles the walkable triangles come first, one per line
// ("triangle x,y x,y x,y"). Exit 0 with a walk, 1 when unreachable, 2 on a
// usage or file error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "actions/waysystem/WaySystem.h"

namespace {

bool ParsePoint(const std::string& text, TPoint& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  const long x = std::strtol(s, &end, 10);
  if (end == s || *end != ',') return false;
  const char* second = end + 1;
  const long y = std::strtol(second, &end, 10);
  if (end == second) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  if (*end != '\0' || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
  out = TPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: waysystem-probe [--triangles] FILE FROM TO   (FROM and TO as x,y)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool triangles = false;
  if (arg < argc && std::strcmp(argv[arg], "--triangles") == 0) {
    triangles = true;
    ++arg;
  }
  if (argc - arg != 3) return Usage();
  TPoint from, to;
  if (!ParsePoint(argv[arg + 1], from) || !ParsePoint(argv[arg + 2], to)) return Usage();
  std::ifstream file(argv[arg]);
  if (!file) {
    std::fprintf(stderr, "waysystem-probe: cannot open %s: check the path and its permissions\n", argv[arg]);
    return 2;
  }
  TPointList border;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line == "\r" || line[0] == '#') continue;
    TPoint p;
    if (!ParsePoint(line, p)) {
      std::fprintf(stderr, "waysystem-probe: %s:%d: expected \"x,y\", found \"%s\"\n", argv[arg], number, line.c_str());
      return 2;
    }
    border.push_back(p);
  }
  TGWaySystem ws;
  ws.LoadBorder(border);
  if (triangles) {
    for (const TWalkTriangle& t : ws.GetTriangles())
      std::printf("triangle %.0f,%.0f %.0f,%.0f %.0f,%.0f\n", t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2]);
  }
  // Without way points the search runs over the border's vertices.
  if (!ws.FindPath(TPelObjRef(), from, to)) {
    std::printf("unreachable\n%d,%d\n", from.x, from.y);
    return 1;
  }
  for (const TPoint& p : ws.GetPath()) std::printf("%d,%d\n", p.x, p.y);
  if (!ws.EndsAtLastPathPoint() && (ws.GetPath().empty() || ws.GetPath().back() != ws.GetFinalDestination()))
    std::printf("%d,%d\n", ws.GetFinalDestination().x, ws.GetFinalDestination().y);
  return 0;
}
