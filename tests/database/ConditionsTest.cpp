// Evaluating conditions, setting variable conditions and random values.
#include <climits>
#include <set>
#include <string>

#include "database/Conditions.h"
#include "tests/database/DatabaseTestSupport.h"
#include "tests/database/RuntimeTestSupport.h"

namespace {

using pel_runtime_test::RuntimeTest;
using pel_runtime_test::TCountingHandler;

class ConditionsTest : public RuntimeTest {};

// Having no condition counts as fulfilled, both for a handle without an object and for the
// database's empty object. A combination without sub-conditions is different and gives false.
TEST_F(ConditionsTest, EmptyHandlesEvaluateTrue) {
  EXPECT_TRUE(EvaluateCondition(TPelObjRef()));
  EXPECT_TRUE(EvaluateCondition(game.GetEmptyObject()));
}

TEST_F(ConditionsTest, VariableGivesItsValueWhateverReturnNegateHolds) {
  for (bool value : {false, true}) {
    // All four pairs of value and flag are tried. The return negation applies to combinations
    // only, so a variable gives its stored value in each case.
    for (bool negate : {false, true}) {
      TPelObjRef c = Variable(u"v", value);
      c.SetBool(fid::ConditionReturnNegate, negate, ENotifyMode::Never);
      EXPECT_EQ(EvaluateCondition(c), value) << value << negate;
    }
  }
}

TEST_F(ConditionsTest, CombinationCases) {
  const TPelObjRef t = Variable(u"t", true);
  const TPelObjRef f = Variable(u"f", false);
  struct Case {
    const char* what;
    int32_t op;
    std::vector<TPelObjRef> subs;
    // Flags belong to sub-conditions by position. A missing flag means not negated, as in "not T
    // OR F", where {true} covers only the first entry and the result is false OR false. Surplus
    // flags are ignored.
    std::vector<bool> negate;
    bool returnNegate;
    bool expected;
  };
  // The operator counts only from two sub-conditions on: 0 is AND, 1 is OR and another value gives
  // false. A single sub-condition decides alone whatever the operator. The result negation comes
  // last, so two true entries under operator 2 give false, then true.
  const Case cases[] = {
      {"no sub-conditions", 0, {}, {}, false, false},
      {"no sub-conditions, negated", 0, {}, {}, true, true},
      {"single true, AND", 0, {t}, {}, false, true},
      {"single true, OR", 1, {t}, {}, false, true},
      {"single true, operator 2", 2, {t}, {}, false, true},
      {"single true, operator -5", -5, {t}, {}, false, true},
      {"single false, operator 7", 7, {f}, {}, false, false},
      {"two true, operator 2", 2, {t, t}, {}, false, false},
      {"two true, operator 2, negated", 2, {t, t}, {}, true, true},
      {"T AND F", 0, {t, f}, {}, false, false},
      {"T AND T AND T", 0, {t, t, t}, {}, false, true},
      {"F OR F", 1, {f, f}, {}, false, false},
      {"F OR T", 1, {f, t}, {}, false, true},
      {"T AND not F", 0, {t, f}, {false, true}, false, true},
      {"not T OR F", 1, {t, f}, {true}, false, false},
      {"negate list longer than the links", 0, {t}, {false, true, true}, false, true},
      {"T AND T, result negated", 0, {t, t}, {}, true, false},
  };
  for (const Case& c : cases) {
    const TPelObjRef combination = Combination(u"c", c.op, c.subs, c.negate, c.returnNegate);
    EXPECT_EQ(EvaluateCondition(combination), c.expected) << c.what;
  }
}

TEST_F(ConditionsTest, NegateFlagOfAnUnresolvedEntryStaysWithItsPosition) {
  const TPelObjRef t = Variable(u"t", true);
  const TPelObjRef f = Variable(u"f", false);
  TPelObjRef gone = Variable(u"gone", true);
  TPelObjRef c = Combination(u"c", 0, {gone, t, f}, {true, false, true});
  // The first entry no longer resolves; a negate flag on it must not move to
  // the next entry.
  TLinkList raw;
  // The unresolved entry must be skipped altogether. Treated like an empty handle it would be
  // true, its flag would turn that into false, and the AND would fail.
  raw.push_back(TLinkValue::ForField(TLink(0x7FFF0, eConditions), fid::ConditionConditions, false));
  raw.push_back(TLinkValue::ForField(t.GetIdLink(), fid::ConditionConditions, false));
  raw.push_back(TLinkValue::ForField(f.GetIdLink(), fid::ConditionConditions, false));
  // Written into the slot directly: the setters keep only resolvable links,
  // but a list can still come to hold one whose target went away.
  const TFieldDescriptor* d = c.Get()->GetTypeGroup()->FindField(fid::ConditionConditions);
  ASSERT_NE(d, nullptr);
  AsLinkListValue(c.Get()->GetFieldAddress(*d)) = raw;
  // t (flag 0) AND not f (flag 1): true. Shifted flags would give not t.
  EXPECT_TRUE(EvaluateCondition(c));
}

// D is reached twice, through B and through E, but never from within itself. Only the conditions
// on the current path may count as visited; remembering everything seen so far would report a
// false cycle here.
TEST_F(ConditionsTest, DiamondIsNoCycle) {
  const TPelObjRef d = Combination(u"D", 1, {Variable(u"x", true)});
  const TPelObjRef b = Combination(u"B", 0, {d});
  const TPelObjRef e = Combination(u"E", 0, {d});
  const TPelObjRef a = Combination(u"A", 0, {b, e});
  TLogLevelScope level(3);
  TLogCapture log;
  EXPECT_TRUE(EvaluateCondition(a));
  EXPECT_EQ(log.Text().find("cyclic"), std::string::npos) << log.Text();
}

TEST_F(ConditionsTest, CycleIsReportedOnceWithItsPathAndYieldsFalseWhereFound) {
  Variable(u"spare", true);  // ids 1 and 2 for A and B
  TPelObjRef a = Combination(u"A", 0, {});
  TPelObjRef b = Combination(u"B", 0, {a}, {}, /*returnNegate=*/true);
  // A must exist before B can link to it, so A starts without sub-conditions and the ring is
  // closed afterwards.
  SetSubs(a, {b});
  ASSERT_EQ(a.GetIdLink().objectId, 1);
  ASSERT_EQ(b.GetIdLink().objectId, 2);
  TLogLevelScope level(1);
  TLogCapture log;
  // B's evaluation of A finds the cycle (false); B negates that: true; A
  // takes B's true.
  EXPECT_TRUE(EvaluateCondition(a));
  const std::string text = log.Text();
  EXPECT_NE(text.find("Tried to evaluate condition 'A' (id: 1) which has a cyclic reference: "
                      "'A' (id: 1) - 'B' (id: 2) - 'A' (id: 1)"),
            std::string::npos)
      << text;
  // The first and last places where the word occurs are the same, so the warning was written once.
  // The check above has already made sure that it is there at all.
  EXPECT_EQ(text.find("cyclic"), text.rfind("cyclic")) << "one warning only: " << text;

  // Evaluated from B, the path starts at B.
  TLogCapture second;
  // Inside, B's second visit is the cycle: A gets false, B negates it.
  EXPECT_TRUE(EvaluateCondition(b));
  EXPECT_TRUE(second.Contains("Tried to evaluate condition 'B' (id: 2) which has a cyclic reference: "
                              "'B' (id: 2) - 'A' (id: 1) - 'B' (id: 2)"))
      << second.Text();
}

TEST_F(ConditionsTest, CycleThroughOneSelfReferenceNamesItTwice) {
  TPelObjRef a = Combination(u"Self", 0, {});
  SetSubs(a, {a});
  TLogLevelScope level(1);
  TLogCapture log;
  // The inner visit gives false, and a single entry without negation passes that on. In the ring
  // above, B's negation turned the same false into true.
  EXPECT_FALSE(EvaluateCondition(a));
  const std::string id = std::to_string(a.GetIdLink().objectId);
  EXPECT_NE(log.Text().find("cyclic reference: 'Self' (id: " + id + ") - 'Self' (id: " + id + ")"),
            std::string::npos)
      << log.Text();
}

TEST_F(ConditionsTest, CycleWarningFollowsTheLogLevel) {
  TPelObjRef a = Combination(u"A", 0, {});
  SetSubs(a, {a});
  // At level 0 the warning is suppressed, but the result is the same: the log level must not
  // influence how a cycle is evaluated.
  TLogLevelScope level(0);
  TLogCapture log;
  EXPECT_FALSE(EvaluateCondition(a));
  EXPECT_EQ(log.Text().find("cyclic"), std::string::npos);
}

TEST_F(ConditionsTest, VisitedListIsLeftAsGiven) {
  const TPelObjRef outer = Variable(u"outer", true);
  const TPelObjRef c = Combination(u"c", 0, {Combination(u"inner", 0, {Variable(u"x", true)})});
  TPellucineObjectList visited;
  // Stands for a condition already being evaluated by a caller. Whatever the evaluation adds for c
  // and inner must be taken off again, leaving just this entry.
  visited.Add(outer.Get());
  EXPECT_TRUE(EvaluateConditionChecked(c, visited));
  ASSERT_EQ(visited.Size(), 1u);
  EXPECT_EQ(visited.At(0), outer.Get());
}

TEST_F(ConditionsTest, OverlyDeepNestingIsRefusedWithoutExhaustingTheStack) {
  TPelObjRef chain = Variable(u"leaf", true);
  // Builds a chain without a cycle, so only the depth limit can stop it. The leaf is true and
  // nothing is negated, which means that a false result comes from the refusal alone.
  for (size_t i = 0; i < kMaxConditionDepth + 5; ++i) chain = Combination(u"link", 0, {chain});
  TLogLevelScope level(1);
  TLogCapture log;
  EXPECT_FALSE(EvaluateCondition(chain));
  EXPECT_TRUE(log.Contains("levels deep")) << log.Text();

  TPelObjRef shallow = Variable(u"leaf", true);
  // Runs one time fewer than the limit, and the leaf adds one level, so the chain is exactly at
  // the limit. With a limit of 3 it would be two combinations plus the leaf, which is still
  // accepted.
  for (size_t i = 0; i + 1 < kMaxConditionDepth; ++i) shallow = Combination(u"link", 0, {shallow});
  EXPECT_TRUE(EvaluateCondition(shallow));
}

// The result tells whether something changed: an equal value, a combination or an empty handle
// gives false and sends no notification.
TEST_F(ConditionsTest, SetConditionValue) {
  TPelObjRef v = Variable(u"v", false);
  TCountingHandler handler;
  v.AttachScriptObject(&handler, false);
  EXPECT_FALSE(SetConditionValue(v, false)) << "unchanged value";
  EXPECT_EQ(handler.Count(fid::ConditionValue), 0);
  EXPECT_TRUE(SetConditionValue(v, true));
  EXPECT_TRUE(v.GetBool(fid::ConditionValue));
  EXPECT_EQ(handler.Count(fid::ConditionValue), 1);

  TPelObjRef combination = Combination(u"c", 0, {});
  TCountingHandler other;
  combination.AttachScriptObject(&other, false);
  EXPECT_FALSE(SetConditionValue(combination, true));
  EXPECT_FALSE(combination.GetBool(fid::ConditionValue));
  EXPECT_TRUE(other.fields.empty());

  EXPECT_FALSE(SetConditionValue(TPelObjRef(), true));
  EXPECT_FALSE(SetConditionValue(game.GetEmptyObject(), true));
}

TEST_F(ConditionsTest, SetValueRandomStaysInItsRange) {
  TPelObjRef value = Create(eValues, u"v");
  for (int i = 0; i < 20; ++i) {
    // Both bounds are included, so a range of 5 to 5 leaves one possible value and the result is
    // certain.
    SetRandomValueInt(value, 5, 5);
    EXPECT_EQ(value.GetInt(fid::ValueInt), 5);
  }
  std::set<int32_t> seen;
  for (int i = 0; i < 300; ++i) {
    SetRandomValueInt(value, -1, 2);
    const int32_t v = value.GetInt(fid::ValueInt);
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 2);
    seen.insert(v);
  }
  // From -1 to 2 there are four values with both ends included. In 300 evenly spread draws,
  // missing one of them is practically impossible.
  EXPECT_EQ(seen.size(), 4u);

  // Callers should not pass a reversed range; it still neither fails nor
  // divides by zero.
  SetRandomValueInt(value, 9, 3);
  EXPECT_GE(value.GetInt(fid::ValueInt), 3);
  EXPECT_LE(value.GetInt(fid::ValueInt), 9);
  // The full range holds 2^32 values, one more than a 32-bit count can express, so a span computed
  // in 32 bits would wrap to zero. Any int is a valid result, so the call only has to return; the
  // same goes for the reversed bounds.
  SetRandomValueInt(value, INT_MIN, INT_MAX);
  SetRandomValueInt(value, INT_MAX, INT_MIN);
  SetRandomValueInt(TPelObjRef(), 1, 2);
}

TEST_F(ConditionsTest, SetValueRandomNotifiesOnlyOnChange) {
  TPelObjRef value = Create(eValues, u"v");
  // Set without notifying and before the handler is attached. Ranges of a single value then make
  // the draws predictable: 5 leaves the value as it is, 6 must change it and notify once.
  value.SetInt(fid::ValueInt, 5, ENotifyMode::Never);
  TCountingHandler handler;
  value.AttachScriptObject(&handler, false);
  SetRandomValueInt(value, 5, 5);
  EXPECT_EQ(handler.Count(fid::ValueInt), 0);
  SetRandomValueInt(value, 6, 6);
  EXPECT_EQ(handler.Count(fid::ValueInt), 1);
}

}  // namespace
