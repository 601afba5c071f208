// What the game control keeps outside the database, in the form a savegame
// stores it: one sync function per kind of state, which both the writer
// (before the database is written) and the reader (after a savegame's data
// was read) run, so the two directions name the same fields in the same
// order and cannot drift apart. A TSavegameSync says the direction and the
// data version of the savegame; a field that came with version N is synced
// behind `if (s.Since(N))`, so an older savegame leaves that state as it is.
//
// The script event handlers travel as one text in GameRegisteredEventHandlers
// ("mainLoop:a,b;mouseEvent:...;objtweens:..."). Reading it only takes names
// and numbers: a name that is not a plain Lua name (letters, digits, "_",
// and "." or ":" between them) is dropped, so a savegame from outside cannot
// smuggle code into a handler the game later calls by name.
//
// Main thread only; the functions touch the game control and the database
// they are given and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class TGameControl;
class TPellucine;
struct ObjectTween;

class TSavegameSync {
 public:
  TSavegameSync(bool loading, int32_t version) : mLoading(loading), mVersion(version) {}
  bool IsLoading() const { return mLoading; }
  bool IsSaving() const { return !mLoading; }
  int32_t Version() const { return mVersion; }
  bool Since(int32_t version) const { return mVersion >= version; }

  // A field of `object` and a value of the game control: saving writes the
  // value into the field (silently for values, links without notification),
  // loading takes the field into the value.
  void Sync(TPelObjRef& object, int32_t fieldId, std::u16string& value) const;
  void Sync(TPelObjRef& object, int32_t fieldId, TPoint& value) const;
  void Sync(TPelObjRef& object, int32_t fieldId, TPelObjRef& value) const;

 private:
  bool mLoading;
  int32_t mVersion;
};

// The script registrations a savegame carries.
struct TEventHandlerRecord {
  std::vector<std::string> mainLoop;
  std::vector<std::string> mouse;  // names of handlers with mouse codes
  std::vector<std::vector<int32_t>> mouseCodes;
  bool mouseRead = false;  // the text had a mouseEvent piece with a value
  std::vector<std::string> key;
  std::vector<std::string> engine;
  std::vector<std::string> actionArea;
  std::u16string animationStarted;
  std::u16string animationStopped;
  std::u16string textStarted;
  std::u16string textStopped;
  std::vector<ObjectTween> tweens;
  TEventHandlerRecord();
  ~TEventHandlerRecord();
};

// The text of the record (every piece, even when empty; looping object
// tweens are left out).
std::u16string WriteEventHandlerText(const TEventHandlerRecord& record);
// Reads the text into the record: a piece with an empty value or another
// event name leaves its part unchanged; names that are not plain Lua names
// and object tweens whose object `database` does not hold are dropped.
void ReadEventHandlerText(const std::u16string& text, TPellucine& database, TEventHandlerRecord& record);
// Letters, digits and "_", with single "." or ":" between the parts; not
// starting with a digit.
bool IsPlainLuaName(std::string_view name);

// The kinds of state, in the order the savegame writes and reads them.
// GameSaveGameName, GameCurrentScene, GameScrollPosition and GameDialog.
void SyncShellState(TSavegameSync& s, TGameControl& control);
// The texts, running actions, animations and characters (each writes its
// own state into its data objects, or rebuilds itself from them).
void SyncRunTimeState(TSavegameSync& s, TGameControl& control);
// GameRegisteredEventHandlers (from data version 166).
void SyncEventHandlers(TSavegameSync& s, TGameControl& control);
// The Lua state through the Lua host (values only, ScriptVariables).
void SyncScriptState(TSavegameSync& s, TGameControl& control);
// All of them in order.
void SyncSavegameState(TSavegameSync& s, TGameControl& control);
