/*
 * Fills one owned block with a file's bytes, either through the container that a parsed key names
 * or straight from disk. Both the key lookup and the disk open come before the block is touched,
 * and Reserve sizes it before the disk bytes are read in.
 */
#include "storage/MemoryFile.h"

#include <limits>
#include <string>

#include "foundation/File.h"
#include "foundation/Log.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileKey.h"
#include "storage/Containers.h"

uint8_t* TMemoryFile::GetBuffer() {
  if (!mBytes.GetData()) {
    PEL_LOG_ERROR(u"Accessing buffer of memory file but buffer does not exist");
    return nullptr;
  }
  return mBytes.GetData();
}

// The allocation and the valid size are set separately: n = 0 allocates one byte but leaves a size
// of 0, so GetBuffer can tell an empty file from none.
bool TMemoryFile::Reserve(int32_t n) {
  if (n < 0) {
    Free();
    return false;
  }
  // A block that is big enough stays; only the first n bytes will be valid.
  // At least one byte, so that an empty file still has a buffer.
  if (!mBytes.Allocate(n > 0 ? static_cast<uint64_t>(n) : 1) || !mBytes.SetSize(static_cast<uint64_t>(n))) {
    Free();
    return false;
  }
  return true;
}

bool TMemoryFile::LoadFromPath(std::u16string_view pathOrKey) {
  std::u16string path(pathOrKey);
  ComposedFileKey key;
  if (ParseComposedFileKey(path, key)) {
    TComposedFile* container = FindContainerForKey(key);
    if (!container) {
      PEL_LOG_ERROR(u"Could not find container for file '%s'", path.c_str());
      return false;
    }
    if (!container->ReadEntry(*this, path, key.entryIndex)) {
      PEL_LOG_ERROR(u"Could not open file '%s' in container '%s'", path.c_str(),
                    container->GetPath().c_str());
      return false;
    }
    return true;
  }

  wxFile file;
  if (!file.Open(path, EFileOpenMode::Read)) {
    PEL_LOG_ERROR(u"Could not open file '%s'", path.c_str());
    return false;
  }
  const int64_t fileLength = file.Length();
  // A length that int32_t cannot hold, or a failed query, becomes -1, which Reserve refuses; the
  // load then fails instead of truncating.
  const int32_t count = fileLength > std::numeric_limits<int32_t>::max() || fileLength < 0
                            ? -1
                            : static_cast<int32_t>(fileLength);
  if (!Reserve(count)) {
    PEL_LOG_ERROR(u"Memory for memory file '%s' with length %d could not be reserved", path.c_str(),
                  count);
    file.Close();
    return false;
  }
  int32_t got = 0;
  // A single read may return less than asked, so reading goes on until 0.
  while (got < count) {
    uint32_t n = file.Read(mBytes.GetData() + got, static_cast<uint32_t>(count - got));
    if (n == 0) break;
    got += static_cast<int32_t>(n);
  }
  file.Close();
  if (got < count) Free();
  return true;
}
