// Old game data built in code for the upgrade tests: a game database whose
// schema is built for an older data version, emptied, with objects added
// without their tables' callbacks so that only what a test sets is there.
#pragma once

#include <memory>
#include <string>

#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/internal/UpgradeAccess.h"
#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/XmlWriter.h"

namespace upgrade_test {

using namespace pel_upgrade;

class TOldGame {
 public:
  explicit TOldGame(int32_t version) : mDb(std::make_unique<TPellucineGame>()) {
    // Emptied first, as a reader does, so that no field of the new game
    // keeps links into the emptied tables.
    mDb->Clear();
    mDb->BuildSchema(version);
    mDb->GetGameObject()->AllocExternalFields();
    mDb->SetModified(false);
  }

  TPellucineGame& Db() { return *mDb; }
  TObj* Game() { return mDb->GetGameObject(); }

  // A new object of the table, owned by `parent` through `field` when given.
  TObj* Add(int32_t table, TObj* parent = nullptr, int32_t field = -1) {
    TTable* t = nullptr;
    if (!mDb->GetTable(table, t) || !t) return nullptr;
    TObj* o = t->CreateObject(parent, field, false, false);
    if (o) o->AllocExternalFields();
    return o;
  }
  TObj* AddNamed(int32_t table, const char16_t* name, TObj* parent = nullptr, int32_t field = -1) {
    TObj* o = Add(table, parent, field);
    if (o) o->SetName(std::u16string(name));
    return o;
  }
  TObj* AddActionPart(int32_t command, int32_t i = 0, int32_t altInt = 0, int32_t altInt2 = 0,
                      TObj* action = nullptr) {
    TObj* p = Add(eActionParts, action, action ? fid::ActionActionParts : -1);
    p->SetInt(fid::ActionPartCommand, command, ENotifyMode::Never);
    p->SetInt(fid::ActionPartInt, i, ENotifyMode::Never);
    p->SetInt(fid::ActionPartAltInt, altInt, ENotifyMode::Never);
    p->SetInt(fid::ActionPartAltInt2, altInt2, ENotifyMode::Never);
    return p;
  }
  static void Link(TObj* holder, int32_t field, TObj* target) {
    holder->SetLink(field, target ? target->GetIdLink() : TLink(), false);
  }

  // Every table as project XML, the Game first.
  std::string Dump() {
    TXMLStringWriter writer;
    writer.BeginBlock(100);
    Game()->WriteObject(writer);
    for (int32_t i = 0; i < 44; ++i) {
      TTable* t = nullptr;
      if (mDb->GetTable(i, t) && t) t->WriteXML(writer);
    }
    writer.EndElement(100);
    const TMemoryBuffer& text = writer.GetOutput();
    return std::string(reinterpret_cast<const char*>(text.GetData()), text.GetSize());
  }

 private:
  std::unique_ptr<TPellucineGame> mDb;
};

inline std::u16string NameOf(const TObj* o) { return o ? o->GetName().ToWString() : u"<null>"; }

}  // namespace upgrade_test
