/*
 * Keeps one process-wide list of TMovie objects in construction order: the constructor appends,
 * LeaveMovieOpenList erases, and the destructor calls it too.
 */
#include "sound/Movie.h"

#include <algorithm>

#include "foundation/ProcessWide.h"

namespace {

struct TMovieOpenList {
  std::vector<TMovie*> movies;
};

std::vector<TMovie*>& Movies() { return TProcessWide<TMovieOpenList>::Instance().movies; }

}  // namespace

TMovie::TMovie() { Movies().push_back(this); }

TMovie::~TMovie() { LeaveMovieOpenList(this); }

const uint8_t* TMovie::GetColor() const {
  static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
  return kWhite;
}

const std::vector<TMovie*>& MovieOpenList() { return Movies(); }

void LeaveMovieOpenList(const TMovie* movie) {
  std::vector<TMovie*>& movies = Movies();
  const auto found = std::find(movies.begin(), movies.end(), movie);
  // A movie that left earlier is not found, so leaving twice changes nothing.
  if (found != movies.end()) movies.erase(found);
}
