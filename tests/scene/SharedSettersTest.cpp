// The shared setters of the run-time objects and the condition watching.
#include <gtest/gtest.h>

#include <string>

#include "database/EventHandler.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "scene/registry/Components.h"
#include "scene/registry/SharedSetters.h"
#include "tests/foundation/LogCapture.h"
#include "tests/support/TestWorld.h"

namespace {

// Exercises the setters that carry database fields into registry components, and the watching of
// conditions. The fixture sets up a fresh registry, a test world and one entity; Condition and
// Link build small condition graphs for the world's door to refer to. The listener ignores
// changes, as the tests look only at how many objects it is attached to. No update pass runs here:
// a test writes fields, calls one setter and reads the component, the log or the watched list
// straight afterwards.
class TSetterListener final : public TEventHandlerInterface {
 public:
  void OnFieldChanged(int32_t, TPellucineObject*) override {}
};

class SharedSettersTest : public ::testing::Test {
 protected:
  // Makes a condition without a parent. The variable flag decides whether WatchCondition attaches
  // to it or merely passes through it to the conditions it is built from.
  TPelObjRef Condition(const std::u16string& name, bool variable) {
    TPelObjRef c = world.Game().CreateObject(eConditions, TPelObjRef(), -1, false);
    c.SetName(name);
    c.SetBool(fid::ConditionIsVariable, variable, ENotifyMode::Never);
    return c;
  }
  static void Link(TPelObjRef& from, const TPelObjRef& to) {
    TPellucineObjectList list;
    // The list has a single entry, so the graphs built here are plain chains or, if linked back,
    // rings.
    list.Add(to.Get());
    from.SetLinks(fid::ConditionConditions, list, false);
  }

  // Members are built in the order of their declaration: the fresh registry has to be in place
  // before the reference below is taken and the entity is created in it.
  TProcessWideScope<ERegistry> fresh;
  ERegistry& registry = GetRegistry();
  TTestWorld world;
  TEntity entity = registry.CreateEntity();
  const TTransformFields objectFields{fid::ObjectRotation, fid::ObjectRotationCenter, fid::ObjectScaleX,
                                      fid::ObjectScaleY,   fid::ObjectOffset,         fid::ObjectShaderSet};
};

TEST_F(SharedSettersTest, CyclicConditionsLogOnceAndWatchNothing) {
  TPelObjRef a = Condition(u"A", false);
  TPelObjRef b = Condition(u"B", false);
  Link(a, b);
  // Closes the ring A - B - A, on which a walk without a memory of its path would not end.
  Link(b, a);
  TPelObjRef door = world.door;
  door.SetLink(fid::ObjectCondition, a, false);
  TSetterListener listener;
  TWatchedList watched;
  // Capturing starts before the call, since the message is written while the conditions are
  // walked.
  TLogCapture log(1);
  WatchCondition(door, &listener, fid::ObjectCondition, fid::ObjectValue, watched);
  const std::string text = log.Text();
  // The message names the condition where the ring was found and then the whole path, which ends
  // with the condition it began with.
  const std::string line = "Condition 'A' (id: " + std::to_string(a.GetIdLink().objectId) +
                           ") has a cyclic reference: 'A' (id: " + std::to_string(a.GetIdLink().objectId) +
                           ") - 'B' (id: " + std::to_string(b.GetIdLink().objectId) + ") - 'A' (id: " +
                           std::to_string(a.GetIdLink().objectId) + ")";
  EXPECT_NE(text.find(line), std::string::npos) << text;
  // Searches on from just behind the first hit, so a second message would be found; reaching A
  // again by way of B must not log anew.
  EXPECT_EQ(text.find("cyclic", text.find("cyclic") + 1), std::string::npos) << "logged once: " << text;
  EXPECT_TRUE(watched.empty());
  EXPECT_EQ(listener.GetAttachedObjectCount(), 0u);
}

TEST_F(SharedSettersTest, VariableConditionsAndTheValueAreWatchedAndUnwatched) {
  TPelObjRef top = Condition(u"Top", false);
  TPelObjRef leaf = Condition(u"Leaf", true);
  // Top is not variable and so is not watched itself, but the walk goes on through it and finds
  // Leaf below.
  Link(top, leaf);
  TPelObjRef value = world.Game().CreateObject(eValues, TPelObjRef(), -1, false);
  TPelObjRef door = world.door;
  door.SetLink(fid::ObjectCondition, top, false);
  door.SetLink(fid::ObjectValue, value, false);
  TSetterListener listener;
  TWatchedList watched;
  WatchCondition(door, &listener, fid::ObjectCondition, fid::ObjectValue, watched);
  ASSERT_EQ(watched.size(), 1u);
  EXPECT_EQ(watched[0].GetIdLink(), leaf.GetIdLink());
  // The listener is attached to Leaf and to the value, but the list names only the condition. That
  // is why UnwatchCondition is given the value's field in addition to the list.
  EXPECT_EQ(listener.GetAttachedObjectCount(), 2u);
  // Needs the same listener and list as the watching call; it empties the list and detaches from
  // the value as well.
  UnwatchCondition(door, &listener, fid::ObjectValue, watched);
  EXPECT_TRUE(watched.empty());
  EXPECT_EQ(listener.GetAttachedObjectCount(), 0u);
}

TEST_F(SharedSettersTest, ShowConditionCases) {
  TPelObjRef value = world.Game().CreateObject(eValues, TPelObjRef(), -1, false);
  value.SetInt(fid::ValueInt, 3, ENotifyMode::Never);
  TPelObjRef door = world.door;
  const TConditionFields fields{fid::ObjectCondition, fid::ObjectConditionNegate, fid::ObjectValue,
                                fid::ObjectValueInt, fid::ObjectValueOperator};
  door.SetLink(fid::ObjectValue, value, false);
  door.SetInt(fid::ObjectValueInt, 5, ENotifyMode::Never);
  // Operator 3 compares with "less than" and 4 with "at least". The linked value, 3, stands on the
  // left and the door's own number, 5, on the right.
  door.SetInt(fid::ObjectValueOperator, 3, ENotifyMode::Never);
  EXPECT_TRUE(EvaluateShowCondition(door, fields)) << "3 < 5 without a condition";
  // With no condition linked and the comparison false the answer is false, so a missing condition
  // does not count as a true one.
  door.SetInt(fid::ObjectValueOperator, 4, ENotifyMode::Never);
  EXPECT_FALSE(EvaluateShowCondition(door, fields)) << "3 >= 5 without a condition";
  TPelObjRef falseCondition = Condition(u"False", true);
  falseCondition.SetBool(fid::ConditionValue, false, ENotifyMode::Never);
  // A false condition does not overrule a true comparison: 3 < 5 is enough to show the door.
  door.SetLink(fid::ObjectCondition, falseCondition, false);
  door.SetInt(fid::ObjectValueOperator, 3, ENotifyMode::Never);
  EXPECT_TRUE(EvaluateShowCondition(door, fields)) << "false condition, true comparison";
}

TEST_F(SharedSettersTest, TransformsOnlyWhenNeeded) {
  TPelObjRef button = world.lookButton;
  // The ids stand in the same order as in objectFields. Buttons have no offset field, and -1 holds
  // its place.
  const TTransformFields buttonFields{fid::ButtonRotation, fid::ButtonRotationCenter, fid::ButtonScaleX,
                                      fid::ButtonScaleY, -1, fid::ButtonShaderSet};
  // Rotation 0 and scale 1 change nothing, so no component is added and the entity keeps the plain
  // path through the update.
  button.SetFloat(fid::ButtonRotation, 0.0f, ENotifyMode::Never);
  button.SetFloat(fid::ButtonScaleX, 1.0f, ENotifyMode::Never);
  button.SetFloat(fid::ButtonScaleY, 1.0f, ENotifyMode::Never);
  ApplyTransformFields(button, entity, buttonFields, nullptr);
  EXPECT_FALSE(registry.Has<RTransforms>(entity));
  button.SetFloat(fid::ButtonRotation, 0.5f, ENotifyMode::Never);
  ApplyTransformFields(button, entity, buttonFields, nullptr);
  ASSERT_TRUE(registry.Has<RTransforms>(entity));
  EXPECT_FLOAT_EQ(registry.Get<RTransforms>(entity).rotation, 0.5f);
  EXPECT_EQ(registry.Get<RTransforms>(entity).x, 0.0f);

  TPelObjRef door = world.door;
  // A second entity, because the first already has RTransforms and could not show that the offset
  // alone brings it about.
  TEntity other = registry.CreateEntity();
  door.SetFloat(fid::ObjectRotation, 0.0f, ENotifyMode::Never);
  door.SetFloat(fid::ObjectScaleX, 1.0f, ENotifyMode::Never);
  door.SetFloat(fid::ObjectScaleY, 1.0f, ENotifyMode::Never);
  door.SetPoint(fid::ObjectOffset, TPoint{10, 0}, ENotifyMode::Never);
  ApplyTransformFields(door, other, objectFields, nullptr);
  ASSERT_TRUE(registry.Has<RTransforms>(other));
  EXPECT_EQ(registry.Get<RTransforms>(other).x, 10.0f);
  EXPECT_EQ(registry.Get<RTransforms>(other).scaleX, 1.0f);
}

TEST_F(SharedSettersTest, FadeAlphaClampsAndJumps) {
  registry.Emplace<RColor>(entity, RColor{1, 1, 1, 0.5f});
  // The target is a percentage and is cut to 100, so 150 becomes 1.0. The fade starts from the
  // alpha the entity has at that moment, 0.5.
  FadeAlpha(entity, 150, 1000);
  ASSERT_TRUE(registry.Has<RToDestAlpha>(entity));
  EXPECT_FLOAT_EQ(registry.Get<RToDestAlpha>(entity).to, 1.0f);
  EXPECT_FLOAT_EQ(registry.Get<RToDestAlpha>(entity).from, 0.5f);
  // With no duration the colour takes 20 / 100 = 0.2 at once. The fade still running has to be
  // removed, or the next update would write its own value over it.
  FadeAlpha(entity, 20, 0);
  EXPECT_FALSE(registry.Has<RToDestAlpha>(entity));
  EXPECT_FLOAT_EQ(registry.Get<RColor>(entity).a, 0.2f);
}

TEST_F(SharedSettersTest, IllegalPolygonWarnsWithAncestorsAndIsKept) {
  TLogCapture log(1);
  // The third point is no corner: it ends one outline and begins the next, which leaves two
  // outlines of two points each. Both are kept, and the log holds one warning for the pair.
  SetPolygonArea(entity, world.door, {{0, 0}, {10, 0}, {-10000, -10000}, {5, 5}});
  ASSERT_TRUE(registry.Has<EInteractionArea>(entity));
  EXPECT_TRUE(registry.Has<EInteractable>(entity));
  EXPECT_EQ(registry.Get<EInteractionArea>(entity).polygons->GetCount(), 2u);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Illegal polygon border for object '"), std::string::npos) << text;
  EXPECT_NE(text.find("Street: Door'"), std::string::npos) << text;
  EXPECT_EQ(text.find("Illegal", text.find("Illegal") + 1), std::string::npos) << text;
  // The separating point does not count towards the bounds. The corners reach 10 across and 5
  // down, and the size includes that last pixel: 10 + 1 = 11 and 5 + 1 = 6.
  EXPECT_EQ(registry.Get<EInteractionArea>(entity).bounds, (TRect{0, 0, 11, 6}));
}

}  // namespace
