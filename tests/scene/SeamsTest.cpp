// The seams the scene runtime calls above itself: the neutral answers of a
// game without scripts, sound, models or developer tools, and the accessors
// that answer an installed implementation instead.
#include <gtest/gtest.h>

#include "devtools/DeveloperToolsService.h"
#include "scene/services/ArgVariant.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ModelCacheService.h"
#include "scene/services/ScriptCommandService.h"
#include "scene/services/ScriptRuntimeService.h"
#include "sound/SoundInterface.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/RecordingSeams.h"

namespace {

// Calls the service accessors in two situations. With an emptied set of services they give quiet
// neutral results, and with recording seams installed the same calls reach those and leave lines
// in one shared log. The remaining tests cover small values that pass through these interfaces or
// stand beside them: the argument variant, the text of a link and the trace flags. Where a test
// begins with a scope or seams object, that object has to live as long as the calls, because it
// holds the replaced state in place.
TEST(SceneSeams, NeutralAnswersAreThoseOfAGameWithNothingOfThatKind) {
  // Resets the whole set, so the accessors below find nothing installed and have to fall back to
  // their neutral answers.
  TServicesScope empty([](TServices& s) { s = TServices(); });
  TArgVariant result;
  // The result slot is given a type beforehand, so the check after the refused call can show that
  // the slot was left alone.
  result.Reset(TArgVariant::kBool);
  TArgVariant results[1] = {result};
  EXPECT_FALSE(LuaHost().CallLuaFunction("ActionHook", {}, results));
  EXPECT_EQ(results[0].GetType(), TArgVariant::kBool);
  EXPECT_FALSE(LuaHost().RunLuaStringKeepResult("return 1", "chunk"));
  EXPECT_EQ(LuaHost().CreateComponentScriptInstance(TPelObjRef(), TPelObjRef(), 3), nullptr);
  float matrix[9];
  EXPECT_FALSE(LuaHost().GetGraphicsMatrix(matrix));
  EXPECT_EQ(LuaHost().TakeParticlesFromStack(), nullptr);

  EXPECT_EQ(ScriptRuntime().NewPelObj(TPelObjRef()), nullptr);
  EXPECT_FALSE(ScriptRuntime().OverridesMember(nullptr, "ObjectBehaviour", "Render"));
  EXPECT_FALSE(ScriptRuntime().CallBehaviour(nullptr, EBehaviourCall::kAwake, {}));

  TPelObjRef resolved;
  EXPECT_FALSE(ScriptCommands().ResolveObjectPath(u"(4,1)", resolved, true));
  EXPECT_EQ(ModelCache().GetBonesSystemCache(), nullptr);
  EXPECT_EQ(ModelCache().GetModelCache(), nullptr);
  EXPECT_FALSE(DeveloperTools().IsPhysicsDebugDrawOn());

  // Sound: nothing plays, output is off, no audio exists, a start gives -1.
  struct TCase {
    int32_t code;
    int32_t replyCode;
    int32_t value;
  };
  // Request and reply codes are listed separately because a start request is answered with
  // kSignalSoundPlaying and not with its own code; its -1 says that no sound was started.
  for (const TCase& c : {TCase{kSignalSoundPlaying, kSignalSoundPlaying, 0}, TCase{kSignalSoundOff, kSignalSoundOff, 1},
                         TCase{kSignalStartSound, kSignalSoundPlaying, -1},
                         TCase{kSignalAudioReady, kSignalAudioReady, 0}}) {
    TSignal request;
    request.code = c.code;
    TSignal reply;
    SoundInterface().HandleSignal(request, reply);
    EXPECT_EQ(reply.code, c.replyCode);
    EXPECT_EQ(reply.value1, c.value) << c.code;
  }
  EXPECT_EQ(SoundInterface().StartSound(u"a.ogg", TPelObjRef(), 100, 0, false, 1, 0, 0), -1);
  EXPECT_EQ(SoundInterface().GetSoundItemOffset(4), -1);
  // A movie object is handed out even without a player, so a caller can go on without a null
  // check; the refusal comes from Open and Draw.
  std::unique_ptr<TMovie> movie = SoundInterface().CreateMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_FALSE(movie->Open(u"pelpath:intro.webm", {}));
  EXPECT_EQ(movie->GetWidth(), 0);
  EXPECT_FALSE(movie->Draw(0, 0, 10, 10));
  EXPECT_EQ(movie->endCallbackLuaReference, -1);
}

TEST(SceneSeams, AccessorsAnswerTheInstalledImplementation) {
  TRecordingSceneSeams seams;
  TArgVariant results[1];
  seams.lua.hookAnswer = true;
  // The recorder hands these prepared results to the caller. The list must have its size before
  // the entry is set.
  seams.lua.hookResults.resize(1);
  seams.lua.hookResults[0].SetInt(7);
  TArgVariant arguments[2];
  EXPECT_TRUE(LuaHost().CallLuaFunction("GetActionTextHook", arguments, results));
  EXPECT_EQ(results[0].GetInt(), 7);
  ScriptRuntime().CallBehaviour(nullptr, EBehaviourCall::kUpdate, TBehaviourArgument{16, nullptr, nullptr});
  // The recorder answers 1 where the neutral sound gives -1, so the value proves which of the two
  // was reached.
  EXPECT_EQ(SoundInterface().StartSound(u"a.ogg", TPelObjRef(), 80, 0, false, 1, 0, 0), 1);
  DeveloperTools().SetActiveHookName("ActionHook");
  // All the seams write to the same log, so the comparison covers the order of calls across them
  // too. The 2 after the hook's name is the number of arguments, and the 16 is the value passed to
  // CallBehaviour.
  EXPECT_EQ(seams.log.Calls(), (std::vector<std::string>{"lua.CallLuaFunction GetActionTextHook 2",
                                                          "scripts.CallBehaviour 3 16",
                                                          "sound.PlaySoundFile a.ogg -1 80 0 kind 1",
                                                          "hook ActionHook"}));
}

TEST(SceneSeams, ArgVariantAnswersOnlyForItsType) {
  TArgVariant value;
  EXPECT_EQ(value.GetType(), TArgVariant::kEmpty);
  value.SetInt(5);
  EXPECT_EQ(value.GetInt(), 5);
  EXPECT_FALSE(value.GetBool());
  // A setter replaces the type together with the value: the 5 stored before is gone, and GetInt
  // answers 0 instead of reinterpreting the flag.
  value.SetBool(true);
  EXPECT_TRUE(value.GetBool());
  EXPECT_EQ(value.GetInt(), 0);
  value.SetString(u"text");
  EXPECT_EQ(value.GetString(), u"text");
  // Resetting to the type it already has still clears the content.
  value.Reset(TArgVariant::kString);
  EXPECT_TRUE(value.GetString().empty());
  value.SetPoint(TPoint(3, 4));
  EXPECT_EQ(value.GetPoint().y, 4);
}

TEST(SceneSeams, LinkTextIsTableThenId) {
  // TLink takes the object id first and the table second, while the text has them the other way
  // round: (12, 4) is written "(4,12)".
  EXPECT_EQ(LinkToTextUtf8(TLink(12, 4)), "(4,12)");
  EXPECT_EQ(LinkToTextUtf8(TLink()), "(-1,-1)");
}

TEST(SceneSeams, TraceFlagsAreOneProcessWideWord) {
  // The scope gives this test its own word of flags, so the bit set below does not stay on for
  // later tests.
  TProcessWideScope<TTraceFlags> fresh;
  EXPECT_FALSE(IsTraceOn(TTraceFlags::kAction));
  TraceFlags().bits |= TTraceFlags::kAction;
  EXPECT_TRUE(IsTraceOn(TTraceFlags::kAction));
  EXPECT_FALSE(IsTraceOn(TTraceFlags::kAnimation));
}

}  // namespace
