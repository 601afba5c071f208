// The script behaviours of interfaces and their action areas, against a
// fake script class: which components become instances, which operations
// reach them and when, attaching and removing at run time, and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/scene/InterfaceTestSupport.h"
#include "tests/support/FakeBehaviours.h"

using namespace interface_test;

namespace {

// Checks which script components turn into behaviours and what the interface or button that owns
// them then calls. A test puts components into the world's data, builds the interface and calls
// AttachBehaviours(), which gets its instances through the replaced lua seam. That seam hands out
// fakes from the `behaviours` map, where the test afterwards reads the logged calls and reference
// counts.
class InterfaceBehavioursTest : public TInterfaceFixture {
 protected:
  InterfaceBehavioursTest() {
    // Each script component's instance is the fake behaviour named by its
    // data text.
    seams.lua.makeComponentInstance = [this](const TPelObjRef& component) -> TScriptObject* {
      const std::u16string data = component.GetString(fid::ComponentData);
      // The entry is made on first use, so a test can set a fake's flags under its name before the
      // instance is asked for, and a name still absent afterwards shows that none was made.
      TFakeBehaviour& behaviour = behaviours[std::string(data.begin(), data.end())];
      behaviour.name = std::string(data.begin(), data.end());
      return TFakeScriptClasses::Object(behaviour);
    };
  }
  // `field` has to be the component list of the owner's kind: InterfaceComponents for an
  // interface, ButtonComponents for a button. In these tests type 8 gives a behaviour and type 3
  // does not.
  TPelObjRef AddComponent(TPelObjRef owner, int32_t field, int32_t type, const std::u16string& name) {
    TPelObjRef component = world.Game().CreateObject(eComponents, owner, field, false);
    component.SetInt(fid::ComponentType, type, ENotifyMode::Never);
    component.SetString(fid::ComponentData, name, ENotifyMode::Never);
    return component;
  }

  // A map does not move its elements on insertion, so script objects already handed out stay valid
  // while further fakes are added.
  std::map<std::string, TFakeBehaviour> behaviours;
  TFakeScriptClasses scripts;
  // Declared after `scripts`, so this scope is destroyed first, while the runtime it points to
  // still exists.
  TServicesScope scriptScope{[this](TServices& s) { s.scriptRuntime = &scripts; }};
};

TEST_F(InterfaceBehavioursTest, OnlyScriptComponentsBecomeBehavioursAwakeOnce) {
  AddComponent(world.inventory, fid::InterfaceComponents, 3, u"text");
  AddComponent(world.inventory, fid::InterfaceComponents, 8, u"panel");
  auto interface = Build();
  EXPECT_TRUE(interface->GetBehaviours().empty()) << "made only once the scripts are loaded";
  interface->AttachBehaviours();
  ASSERT_EQ(interface->GetBehaviours().size(), 1u);
  EXPECT_EQ(TFakeScriptClasses::Of(interface->GetBehaviours()[0])->name, "panel");
  EXPECT_EQ(behaviours["panel"].calls, std::vector<std::string>{"Awake"});
  // count() is used because operator[] would itself add the entry whose absence is checked.
  EXPECT_EQ(behaviours.count("text"), 0u);

  // FixedUpdate reaches it while the interface is hidden; OnDestroy and its
  // reference go with the interface.
  world.inventory.SetBool(fid::InterfaceVisible, false, ENotifyMode::IfChanged);
  registry.Broadcast<FixedUpdateEvent>();
  interface.reset();
  EXPECT_EQ(behaviours["panel"].calls, (std::vector<std::string>{"Awake", "FixedUpdate", "OnDestroy"}));
  // Zero, not the 1 left in the attach test below: here the interface also gives back the
  // reference the new instance came with.
  EXPECT_EQ(behaviours["panel"].references, 0);
}

TEST_F(InterfaceBehavioursTest, ActionAreasGetTheirComponentsCommandButtonsNever) {
  TPelObjRef area = AddButton(u"Area", eButtonActionArea);
  TPelObjRef component = AddComponent(area, fid::ButtonComponents, 8, u"area");
  AddComponent(world.lookButton, fid::ButtonComponents, 8, u"command");
  AddComponent(world.slotButton, fid::ButtonComponents, 8, u"slot");
  auto interface = Build();
  interface->AttachBehaviours();
  EXPECT_EQ(behaviours.count("command"), 0u);
  EXPECT_EQ(behaviours.count("slot"), 0u);
  TButton* button = ButtonOf(*interface, area);
  ASSERT_EQ(button->GetBehaviours().size(), 1u);
  EXPECT_EQ(behaviours["area"].calls, std::vector<std::string>{"Awake"});
  EXPECT_FALSE(registry.Has<RObjBehRender>(button->entity)) << "its class does not override Render";
  EXPECT_TRUE(seams.log.Contains("lua.CreateComponentScriptInstance " +
                                 std::to_string(component.GetIdLink().objectId) + " " + std::to_string(button->entity)))
      << "made for the button's entity";
}

TEST_F(InterfaceBehavioursTest, ARenderOverrideMarksTheButtonAndATrapInAwakeKeepsTheBehaviour) {
  TPelObjRef area = AddButton(u"Area", eButtonActionArea);
  AddComponent(area, fid::ButtonComponents, 8, u"drawn");
  AddComponent(area, fid::ButtonComponents, 8, u"broken");
  // Set before AttachBehaviours(), because that call runs Awake and puts the render marker on the
  // button.
  behaviours["drawn"].overridesRender = true;
  behaviours["broken"].trapsInAwake = true;
  auto interface = Build();
  interface->AttachBehaviours();
  TButton* button = ButtonOf(*interface, area);
  ASSERT_EQ(button->GetBehaviours().size(), 2u);
  ASSERT_TRUE(registry.Has<RObjBehRender>(button->entity));
  EXPECT_EQ(registry.Get<RObjBehRender>(button->entity).behaviours, button);

  registry.Broadcast<FixedUpdateEvent>();
  EXPECT_EQ(behaviours["broken"].calls, (std::vector<std::string>{"Awake", "FixedUpdate"}));
  button->RenderBehaviours();
  EXPECT_EQ(behaviours["drawn"].calls, (std::vector<std::string>{"Awake", "FixedUpdate", "Render"}));
  EXPECT_EQ(std::count(behaviours["drawn"].calls.begin(), behaviours["drawn"].calls.end(), "Update"), 0);
}

TEST_F(InterfaceBehavioursTest, AnInstanceAttachedTwiceIsRemovedTwice) {
  auto interface = Build();
  TFakeBehaviour twice;
  interface->AttachBehaviour(TFakeScriptClasses::Object(twice));
  interface->AttachBehaviour(TFakeScriptClasses::Object(twice));
  // One reference is the test's own and each attach adds one: 1 + 2 = 3.
  EXPECT_EQ(twice.references, 3);
  EXPECT_EQ(interface->GetBehaviours().size(), 2u);
  // One call takes out both entries, with an OnDestroy and a released reference for each, so the
  // count falls from 3 to 1. The fake is a local declared after the interface and is destroyed
  // before it, so it has to be off the list by the end of the test.
  interface->RemoveBehaviour(TFakeScriptClasses::Object(twice));
  EXPECT_TRUE(interface->GetBehaviours().empty());
  EXPECT_EQ(twice.calls, (std::vector<std::string>{"Awake", "Awake", "OnDestroy", "OnDestroy"}));
  EXPECT_EQ(twice.references, 1);

  // A button's too; its MouseEvent reaches what is attached.
  TButton* look = ButtonOf(*interface, world.lookButton);
  TFakeBehaviour hovered;
  look->AttachBehaviour(TFakeScriptClasses::Object(hovered));
  look->SendMouseEvent(0, TPoint(1, 2), 0);
  look->RemoveBehaviour(TFakeScriptClasses::Object(hovered));
  EXPECT_EQ(hovered.calls, (std::vector<std::string>{"Awake", "MouseEvent", "OnDestroy"}));
  EXPECT_EQ(hovered.references, 1);
}

}  // namespace
