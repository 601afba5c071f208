// Shared pieces of the run-time helper tests: a game database with small
// builders for the objects the tests arrange, and a handler that counts
// change notifications.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/Texts.h"

namespace pel_runtime_test {

// Supports run-time tests with a handler that records the field id of each change notification and
// a fixture that owns one game and fills it. The builders all go through Create, which names the
// new object, and then set its fields, passing ENotifyMode::Never where the setter takes a mode.
// GoogleTest builds a new fixture per test, so objects and recorded ids don't carry over.
class TCountingHandler : public TEventHandlerInterface {
 public:
  void OnFieldChanged(int32_t fieldId, TPellucineObject*) override { fields.push_back(fieldId); }
  int Count(int32_t fieldId) const {
    int n = 0;
    for (int32_t f : fields) n += f == fieldId;
    return n;
  }
  std::vector<int32_t> fields;
};

class RuntimeTest : public ::testing::Test {
 protected:
  // The check is EXPECT rather than ASSERT because ASSERT macros can't be used in a function that
  // returns a value.
  TPelObjRef Create(int32_t table, const std::u16string& name, const TPelObjRef& parent = TPelObjRef(),
                    int32_t field = -1) {
    TPelObjRef object = game.CreateObject(table, parent, field, false);
    EXPECT_FALSE(object.IsEmpty()) << "table " << table;
    object.SetName(name);
    return object;
  }

  TPelObjRef Variable(const std::u16string& name, bool value) {
    TPelObjRef c = Create(eConditions, name);
    c.SetBool(fid::ConditionIsVariable, true, ENotifyMode::Never);
    c.SetBool(fid::ConditionValue, value, ENotifyMode::Never);
    return c;
  }

  // A combination of sub-conditions with negate flags per position.
  TPelObjRef Combination(const std::u16string& name, int32_t op, const std::vector<TPelObjRef>& subs,
                         const std::vector<bool>& negate = {}, bool returnNegate = false) {
    TPelObjRef c = Create(eConditions, name);
    c.SetBool(fid::ConditionIsVariable, false, ENotifyMode::Never);
    c.SetInt(fid::ConditionOperator, op, ENotifyMode::Never);
    c.SetBool(fid::ConditionReturnNegate, returnNegate, ENotifyMode::Never);
    SetSubs(c, subs, negate);
    return c;
  }

  // Flags are matched to sub-conditions by position but stored in a field of their own. With
  // negate left out, an empty flag list is written, not one padded with false.
  void SetSubs(TPelObjRef& c, const std::vector<TPelObjRef>& subs, const std::vector<bool>& negate = {}) {
    TPellucineObjectList list;
    for (const TPelObjRef& s : subs) list.Add(s.Get());
    c.SetLinks(fid::ConditionConditions, list, false);
    TBoolList flags;
    for (bool f : negate) flags.Push(f);
    c.SetBoolList(fid::ConditionConditionsNegate, flags, ENotifyMode::Never);
  }

  // A Texts object whose current-language text is `text`.
  TPelObjRef Text(const std::u16string& text) {
    TPelObjRef t = Create(eTexts, u"text");
    SetText(t, text);
    return t;
  }
  // Writes only the entry of the language that is current at the call, adding that entry if
  // needed.
  void SetText(const TPelObjRef& t, const std::u16string& text) {
    GetOrAddTextEntryForLanguage(t.Get(), GetCurrentTextLanguageId()).text = TCompactString(text);
  }

  TPellucineGame game;
};

}  // namespace pel_runtime_test
