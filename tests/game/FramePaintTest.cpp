// The frame paint of the game control on the recording renderer: the order
// of its layers and where each shader exclusion splits them, the action
// text's modes and placement, the overlay, the displayed interfaces, the
// cursor or the wait cursor, and a paint without presentation.
#include "game/FramePaint.h"

#include <algorithm>

#include "game/CursorControl.h"
#include "scene/registry/Registry.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/scene/AnimationTestSupport.h"

namespace {

using game_control_test::TTestGameControl;

// Records where the action text goes.
class TPaintGameControl final : public TTestGameControl {
 public:
  // Keeps a reference to the log, which therefore has to outlive the control; SetUp passes the
  // fixture's own services.log.
  explicit TPaintGameControl(TCallLog& log) : mLog(log) {}

 protected:
  void DrawActionText(const std::u16string& text, TPoint position) override {
    // Each UTF-16 unit is narrowed to one char, which keeps ASCII texts readable in the log, so
    // the texts used here stay within ASCII.
    mLog.Add("actionText " + std::string(text.begin(), text.end()) + " " + std::to_string(position.x) + "," +
             std::to_string(position.y));
  }

 private:
  TCallLog& mLog;
};

// An interface reduced to its drawing: Draw logs the name it was given, so the order of several
// interfaces can be read from the log. It reports no entity and contains no point.
class TLoggedInterface final : public THInterface {
 public:
  TLoggedInterface(TPelObjRef object, TCallLog& log, std::string name)
      : mObject(std::move(object)), mLog(log), mName(std::move(name)) {}
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool ContainsPoint(TPoint) const override { return false; }
  void Draw() override { mLog.Add("interface.Draw " + mName); }

 private:
  TPelObjRef mObject;
  TCallLog& mLog;
  std::string mName;
};

// Draw logs even when the pane is bound to a button. The pane does not hold itself back, so a
// frame that drew a bound pane would show up in the log.
class TLoggedPane final : public TextScrollPane {
 public:
  TLoggedPane(TCallLog& log, std::string name, bool bound) : mLog(log), mName(std::move(name)), mBound(bound) {}
  void Draw() override { mLog.Add("pane.Draw " + mName); }
  bool IsBoundToButton() const override { return mBound; }

 private:
  TCallLog& mLog;
  std::string mName;
  bool mBound;
};

// A scene that brings only its object and an entity of its own. The constructor creates that
// entity in the process-wide registry, so the registry has to be in place before a scene is made.
class TStillScene final : public TGScene {
 public:
  explicit TStillScene(TPelObjRef object) : mObject(std::move(object)), mEntity(GetRegistry().CreateEntity()) {}
  const TPelObjRef& GetSceneObject() const override { return mObject; }
  int32_t GetEntity() const override { return static_cast<int32_t>(mEntity); }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool IsMenu() const override { return false; }
  void UpdateSnoopFade(int32_t) override {}

 private:
  TPelObjRef mObject;
  TEntity mEntity;
};

class FramePaintTest : public game_control_test::GameControlTest {
 protected:
  // Creates the control as a TPaintGameControl, without which DrawActionText would not reach the
  // log. Shader exclusion, action text and overlay are set to 0, so a test sees only the layers it
  // turns on itself.
  void SetUp() override {
    control = std::make_unique<TPaintGameControl>(services.log);
    game = control->GetGameObject();
    scene = std::make_unique<TStillScene>(NewObject(eScenes));
    game.SetLink(fid::GameCurrentScene, scene->GetSceneObject(), false);
    control->GetSceneControl().SetScene(scene.get());
    game.SetInt(fid::GameShaderExclude, 0, ENotifyMode::Never);
    game.SetInt(fid::GameDrawActionText, 0, ENotifyMode::Never);
    game.SetInt(fid::GameOverlayVisibility, 0, ENotifyMode::Never);
    // One hook per stage, each named after its place in the frame: -1 runs at the start, 0 before
    // the interfaces and 1 after the interfaces, panes and action text.
    AddDrawFunc(-1, "before()");
    AddDrawFunc(0, "after()");
    AddDrawFunc(1, "top()");
    // Drops what the set-up itself logged, so that the tests compare only calls of their own
    // paints.
    services.log.Clear();
  }
  // Adds an interface to the control's list and displays it. The list takes ownership, so the
  // returned pointer is only borrowed; it is fetched before the move empties the unique_ptr.
  THInterface* AddInterface(const std::string& name, bool showAlways) {
    TPelObjRef object = NewObject(eInterfaces);
    object.SetBool(fid::InterfaceShowAlways, showAlways, ENotifyMode::Never);
    auto interface = std::make_unique<TLoggedInterface>(object, services.log, name);
    THInterface* added = interface.get();
    control->GetInterfaceList().Add(std::move(interface));
    control->GetInterfaceList().Show(added);
    return added;
  }
  // The layers: frames, hooks, interfaces, action text and the frame's end.
  std::vector<std::string> Layers() const {
    // Keeps the calls in logged order and drops those of other services. No prefix is the start of
    // another, so a call is copied at most once.
    std::vector<std::string> out;
    for (const std::string& call : services.log.Calls()) {
      for (const char* prefix : {"renderer.", "lua.RunLuaStringNamed", "interface.", "pane.", "actionText"}) {
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
      }
    }
    return out;
  }

  // Declared ahead of the scene: members are destroyed in reverse order, so the scene goes while
  // this registry scope still stands.
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TDrawHooks> hooks;
  TPelObjRef game;
  std::unique_ptr<TStillScene> scene;
};

TEST_F(FramePaintTest, EachShaderExclusionSplitsTheLayersAtItsPlace) {
  AddInterface("bar", false);
  const std::vector<std::string> begin = {"renderer.BeginFrame true 0", "lua.RunLuaStringNamed before() before()"};
  const std::vector<std::string> split = {"renderer.EndFrame false true", "renderer.BeginFrame false 0"};
  const std::string after = "lua.RunLuaStringNamed after() after()";
  const std::string bar = "interface.Draw bar";
  const std::string top = "lua.RunLuaStringNamed top() top()";
  const std::vector<std::string> end = {"renderer.ResetProjection", "renderer.Present"};
  const auto join = [&](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // The exclusion number moves the split one layer further back: 1 splits after the stage 0 hooks,
  // 2 after the interfaces, 3 after the top hooks. With 2 the frame runs before, after, bar, then
  // EndFrame and a second BeginFrame, then top and the closing EndFrame. The first EndFrame of a
  // paint is expected with a second argument of true and the one closing a split frame with false;
  // only the opening BeginFrame gets true.
  const struct {
    int32_t exclude;
    std::vector<std::string> layers;
  } cases[] = {
      {0, join({begin, {after, bar, top, "renderer.EndFrame false true"}, end})},
      {1, join({begin, {after}, split, {bar, top, "renderer.EndFrame false false"}, end})},
      {2, join({begin, {after, bar}, split, {top, "renderer.EndFrame false false"}, end})},
      {3, join({begin, {after, bar, top}, split, {"renderer.EndFrame false false"}, end})},
  };
  for (const auto& c : cases) {
    game.SetInt(fid::GameShaderExclude, c.exclude, ENotifyMode::Never);
    services.log.Clear();
    control->Paint();
    EXPECT_EQ(Layers(), c.layers) << "exclusion " << c.exclude;
  }
}

// A pane bound to a button is drawn by the render pass in the button's
// place, never by the frame.
TEST_F(FramePaintTest, ShownPanesFollowTheInterfacesUnlessBoundToAButton) {
  AddInterface("bar", false);
  TLoggedPane first(services.log, "first", false), bound(services.log, "bound", true), last(services.log, "last", false);
  control->GetInputConsumers() = {&first, &bound, &last};
  control->Paint();
  const std::vector<std::string> layers = Layers();
  const auto bar = std::find(layers.begin(), layers.end(), "interface.Draw bar");
  ASSERT_NE(bar, layers.end());
  // The range compared below ends at bar + 4, so at least four entries have to remain, counting
  // bar itself.
  ASSERT_GE(layers.end() - bar, 4);
  // The three entries directly behind the interface are compared as a block, so a draw of the
  // bound pane between them would break the match.
  EXPECT_EQ(std::vector<std::string>(bar + 1, bar + 4),
            (std::vector<std::string>{"pane.Draw first", "pane.Draw last", "lua.RunLuaStringNamed top() top()"}));
  // The panes live on this test's stack while the control belongs to the fixture and outlives
  // them, so its list must not keep their addresses.
  control->GetInputConsumers().clear();
}

TEST_F(FramePaintTest, APaintWithoutPresentationDrawsTheLayersButNeitherEndsNorPresents) {
  int32_t result = 0;
  // This paint is started by a signal instead of a Paint call. Of the renderer calls only
  // ResetProjection is expected: besides EndFrame and Present, BeginFrame is missing too, while
  // the hooks of all three stages still run.
  control->HandleSignal(TSignalMessage{kMessagePaintWithoutPresent, {}}, result);
  EXPECT_EQ(Layers(), (std::vector<std::string>{"lua.RunLuaStringNamed before() before()",
                                                "lua.RunLuaStringNamed after() after()",
                                                "lua.RunLuaStringNamed top() top()", "renderer.ResetProjection"}));
}

TEST_F(FramePaintTest, TheActionTextGoesToItsModesPlaceBeforeTheTopHooks) {
  game.SetInt(fid::GameDrawActionText, kActionTextInRect, ENotifyMode::Never);
  game.SetRect(fid::GameActionTextRect, TRect(100, 50, 201, 20), ENotifyMode::Never);
  // The interaction state's text, as a script hook composes it.
  control->GetCommandState().SetActionTextHook(u"ActionText");
  // The recording Lua service answers the hook with a single string result, which becomes the
  // action text.
  services.lua.hookAnswer = true;
  services.lua.hookResults.resize(1);
  services.lua.hookResults[0].SetString(u"Look at door");
  control->Paint();
  const std::vector<std::string> layers = Layers();
  // Half of the width 201 is 100 in whole numbers, so a text of no width starts at 100 + 100 =
  // 200, at the rectangle's top of 50.
  const auto text = std::find(layers.begin(), layers.end(), "actionText Look at door 200,50");  // no font: 0 wide
  ASSERT_NE(text, layers.end());
  EXPECT_EQ(*(text + 1), "lua.RunLuaStringNamed top() top()");

  // Without interaction there is no action text.
  control->GetCursorControl()->SetInteractionEnabled(false);
  // The text of the first paint is still in the log and would be counted below.
  services.log.Clear();
  control->Paint();
  EXPECT_EQ(Calls("actionText").size(), 0u);
}

TEST_F(FramePaintTest, TheActionTextStaysOnTheScreenAtTheCursorAndIsCentredInItsRectangle) {
  const TSize game(640, 480);
  const TRect rect(100, 50, 201, 20);
  const struct {
    int32_t mode;
    TSize text;
    // Extra room kept free at the right edge only. A text 60 wide with an overhang of 7 may start
    // no further right than 640 - 60 - 7 = 573, so a cursor at 600 is pulled back to 573 and one
    // at 570 stays. The lower limit remains 480 - 20 = 460 with or without it. The last row's mode
    // is neither of the two placements and gives the origin.
    int32_t overhang;
    TPoint cursor;
    TPoint expected;
  } cases[] = {
      {kActionTextInRect, {40, 12}, 0, {5, 5}, {180, 50}},        // 100 + 100 - 20
      {kActionTextAtCursor, {60, 20}, 0, {300, 200}, {300, 200}},   // fits
      {kActionTextAtCursor, {60, 20}, 0, {600, 470}, {580, 460}},   // ends at the right and bottom edges
      {kActionTextAtCursor, {60, 20}, 7, {600, 470}, {573, 460}},   // its last letter's outline inside too
      {kActionTextAtCursor, {60, 20}, 7, {570, 200}, {570, 200}},   // the outline ends at the edge
      {7, {60, 20}, 0, {300, 200}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceActionText(c.mode, c.text, c.overhang, c.cursor, rect, game), c.expected) << "mode " << c.mode;
  }
}

TEST_F(FramePaintTest, AnOverlayOfFiftyFillsTheTargetAtHalfItsAlpha) {
  // The visibility counts as a percentage: 50 becomes the 0.500000 expected in the log, and the
  // colour 0xFF appears there as 255.
  game.SetInt(fid::GameOverlayVisibility, 50, ENotifyMode::Never);
  game.SetInt(fid::GameOverlayColor, 0xFF, ENotifyMode::Never);
  control->Paint();
  EXPECT_TRUE(services.log.Contains("renderer.FillRect 0,0,640,480 255 0.500000"));
}

TEST_F(FramePaintTest, InterfacesDrawLastFirstAndHideAsTheGameSays) {
  AddInterface("first", false);
  // Added and shown second, yet expected first in the log: the list is drawn from its end, so the
  // interface shown earliest is painted last, over the others.
  AddInterface("always", true);
  control->DrawInterfaces();
  EXPECT_EQ(Calls("interface."), (std::vector<std::string>{"interface.Draw always", "interface.Draw first"}));

  game.SetBool(fid::GameHideInterfaces, true, ENotifyMode::Never);
  services.log.Clear();
  control->DrawInterfaces();
  EXPECT_EQ(Calls("interface."), (std::vector<std::string>{"interface.Draw always"}));

  // A menu with auto-hide shows none, not even those always shown.
  game.SetBool(fid::GameHideInterfaces, false, ENotifyMode::Never);
  // The general hide flag was just switched back off, so the empty result below can only come from
  // the menu rule.
  game.SetBool(fid::GameAutoHideInterfacesInMenu, true, ENotifyMode::Never);
  // The menu rule has to follow this field of the scene object, because TStillScene::IsMenu
  // returns false throughout. The temporary handle refers to the same object as the scene's own.
  TPelObjRef(scene->GetSceneObject()).SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  services.log.Clear();
  control->DrawInterfaces();
  EXPECT_TRUE(Calls("interface.").empty());
}

TEST_F(FramePaintTest, DrawHooksAreKeptPerStage) {
  // Stages other than -1, 0 and 1 are refused; 2 is the first number past them.
  EXPECT_FALSE(AddDrawFunc(2, "x()"));
  EXPECT_TRUE(RemoveDrawFunc(0, "after()"));
  // The hook went with the first removal, so a second one finds nothing and reports false.
  EXPECT_FALSE(RemoveDrawFunc(0, "after()"));
  control->Paint();
  EXPECT_FALSE(services.log.Contains("lua.RunLuaStringNamed after() after()"));
}

// The cursor a frame ends with, over running cursor animations: an arrow
// while the player may interact, an hourglass as the game's wait cursor.
class FramePaintCursorTest : public FramePaintTest, public animation_test::TAnimationFixtureParts {
 protected:
  void SetUp() override {
    // Has to come first: Cursor() dereferences the control that the base set-up creates.
    FramePaintTest::SetUp();
    for (auto [cursor, name] : {std::pair{&arrow, u"Arrow"}, std::pair{&hourglass, u"Hourglass"}}) {
      cursor->object = world.Game().CreateObject(eCursors, TPelObjRef(), -1, false);
      cursor->object.SetName(name);
      cursor->active = MakeAnimation(std::u16string(name) + u" a", 2, 0);
      cursor->inactive = MakeAnimation(std::u16string(name) + u" i", 2, 0);
      cursor->object.SetLink(fid::CursorActiveAnimation, cursor->active, false);
      cursor->object.SetLink(fid::CursorInactiveAnimation, cursor->inactive, false);
      Cursor().AddCursor(cursor->object);
    }
    Cursor().SetWaitCursor(hourglass.object);
    Cursor().SelectCursor(true, arrow.object);
    // The wait animation's draw position is compared with this point later.
    Cursor().SetPosition(TPoint(30, 40));
  }
  TCursorControl& Cursor() { return *control->GetCursorControl(); }
  // Gives an empty handle when no animation runs, so a missing cursor fails the comparison instead
  // of dereferencing null.
  static TPelObjRef Shown(const TGAnimation* animation) {
    return animation ? animation->GetAnimationObject() : TPelObjRef();
  }

  struct TCursor {
    TPelObjRef object;
    TPelObjRef active;
    TPelObjRef inactive;
  };
  TCursor arrow;
  TCursor hourglass;
};

TEST_F(FramePaintCursorTest, WithoutInteractionTheFrameDrawsTheWaitCursor) {
  // With an action text too, which draws the cursor itself while the player
  // may interact.
  for (const int32_t actionText : {kActionTextOff, kActionTextAtCursor}) {
    SCOPED_TRACE(actionText);
    game.SetInt(fid::GameDrawActionText, actionText, ENotifyMode::Never);
    Cursor().SetInteractionEnabled(false);
    control->Paint();
    EXPECT_EQ(Shown(Cursor().GetWaitAnimation()), hourglass.inactive) << "the wait cursor's inactive form";
    // The two animations exclude each other: while the wait cursor is shown the player's cursor
    // has none, and after interaction returns the wait animation is gone in turn.
    EXPECT_EQ(Cursor().GetCursorAnimation(), nullptr);
    ASSERT_NE(Cursor().GetWaitAnimation(), nullptr);
    EXPECT_EQ(Cursor().GetWaitAnimation()->GetDrawPosition(), TPoint(30, 40));

    // Interaction is switched back on within the same pass, so both action text modes start from
    // the same state.
    Cursor().SetInteractionEnabled(true);
    control->Paint();
    EXPECT_EQ(Cursor().GetWaitAnimation(), nullptr);
    EXPECT_EQ(Shown(Cursor().GetCursorAnimation()), arrow.active) << "the arrow again, in its form";
  }
}

}  // namespace
