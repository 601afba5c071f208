// Reading the binary project form "PBIN" into the object database. The file's
// schema tree names, by id, which values follow; the kinds come from the
// database's own schema, rebuilt for the data version found in the file.
//
// Load modes: 0 preload (the Game object and the Loadings table; the
// decompressed data is kept), 1 full pass over the kept data (everything but
// the Loadings table, which the preload built), 2 single pass. Any other
// mode behaves as 1. One binary load at a time: the kept data is
// process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/MemoryBuffer.h"
#include "foundation/Thread.h"
#include "storage/internal/ProjectBinaryValues.h"

class EventHandler;
class TLoadScreenTarget;
class TPedFile;
class TPellucine;

// The part of a single or preload pass that needs no database: reading the
// file's stored data and inflating it, on a thread of its own, while the
// caller empties the database and then walks the data as it is inflated
// (through the inflow). The file (open at its start) is the reader's until
// ReadBinaryProject, given the reader, has taken the data; the destructor
// waits for the thread.
class TBinaryDataReader {
 public:
  explicit TBinaryDataReader(TPedFile& file);
  TBinaryDataReader(const TBinaryDataReader&) = delete;
  TBinaryDataReader& operator=(const TBinaryDataReader&) = delete;

  // The inflated data as it comes; the bytes it tells of stay in place
  // until Take.
  pel_binary::TBinaryInflow& Inflow() { return mInflow; }
  // Waits for the thread and moves the inflated data into `data`; false
  // (logged on the reader's thread) when the file is short or damaged.
  bool Take(TMemoryBuffer& data);

 private:
  TMemoryBuffer mData;
  bool mRead = false;
  pel_binary::TBinaryInflow mInflow;
  TSideTask mTask;  // last: waited for before the data goes
};

// The file is open for reading at its start; its savegame flag selects
// savegame reading (existing objects of tables that are not savegame-only are
// updated, missing ones created). False, with a log line, for a short or
// damaged file; objects read so far stay.
// `started` (modes 0 and 2; may be null) reads and inflates the data; the
// walk follows the inflation. A stream found damaged only after some of its
// data was walked keeps the objects read from that data.
[[nodiscard]] bool ReadBinaryProject(TPellucine& db, TPedFile& file, int32_t loadMode, TLoadScreenTarget* control,
                       int32_t* versionOut, EventHandler* progress, TBinaryDataReader* started = nullptr);

// The same over a whole file image in memory (header included).
[[nodiscard]] bool ReadBinaryProjectFromMemory(TPellucine& db, const uint8_t* data, size_t size, bool savegame,
                                 int32_t loadMode, int32_t* versionOut, EventHandler* progress);

// Whether a preload pass left its data for the full pass; the release drops it.
bool HasKeptBinaryData();
void ReleaseKeptBinaryData();
