#include "storage/UnreadableGameFiles.h"

#include <set>

#include "foundation/ProcessWide.h"
#include "foundation/Thread.h"
#include "storage/ComposedFileKey.h"

namespace {
struct TUnreadableGameFiles {
  TMutex mutex;
  std::set<std::u16string> paths;
  std::u16string first;
};
TUnreadableGameFiles& Record() { return TProcessWide<TUnreadableGameFiles>::Instance(); }
}  // namespace

void ReportUnreadableGameFile(std::u16string_view path) {
  // The game's files lie in its package or below its folder; a full path
  // (a savegame, a setting) or a savegame entry is the user's, not the game's.
  if (path.empty() || path.front() == u'/' || path.front() == u'\\') return;
  ComposedFileKey key;
  if (ParseComposedFileKey(path, key) && key.kind == kComposedSavegame) return;
  TUnreadableGameFiles& record = Record();
  TMutexLocker lock(record.mutex);
  if (record.paths.emplace(path).second && record.first.empty()) record.first = path;
}

TUnreadableGameFilesSummary UnreadableGameFiles() {
  TUnreadableGameFiles& record = Record();
  TMutexLocker lock(record.mutex);
  return TUnreadableGameFilesSummary{record.paths.size(), record.first};
}
