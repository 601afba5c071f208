// Helpers of the text tests: a sound interface whose answers are set by
// the test, a recording speaker and scene shell (the seams a running
// text calls upward), and a fixture over the test world with fresh process-wide
// text state (registry, running-text list, hook names, languages).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "media/fonts/FontManager.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "scene/text/SText.h"
#include "scene/services/SceneShellService.h"
#include "scene/text/TextSpeaker.h"
#include "sound/NeutralSound.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace text_test {

inline std::string Narrow(const std::u16string& text) { return ToUtf8(text); }

// Logs the operations the speech texts reach through their signals
// ("sound.<operation> <name>", a start with its balance, kind, object and
// volume) and answers from its members.
class TSpeechSound final : public TNeutralSound {
 public:
  explicit TSpeechSound(TCallLog& log) : mLog(log) {}
  bool IsSoundPlayingByName(const std::u16string& name) override {
    mLog.Add("sound.IsSoundPlayingByName " + ToUtf8(name));
    return playing;
  }
  bool IsAudioReady() override {
    mLog.Add("sound.IsAudioReady");
    return audioReady;
  }
  void StopSoundByName(const std::u16string& name) override { mLog.Add("sound.StopSoundByName " + ToUtf8(name)); }
  int32_t PlaySoundFile(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb, int32_t balance,
                        bool, bool, int32_t, int32_t kind, int32_t) override {
    mLog.Add("sound.PlaySoundFile " + ToUtf8(name) + " balance " + std::to_string(balance) + " kind " +
             std::to_string(kind) + " object " + std::to_string(object.GetIdLink().objectId) + " volume " +
             std::to_string(volumeDb));
    return startId;
  }

  bool playing = false;
  bool audioReady = false;
  int32_t startId = 0;

 private:
  TCallLog& mLog;
};

// A speaker that logs "speaker.<call>" and answers from its members.
class TRecordingSpeaker final : public TTextSpeaker {
 public:
  TRecordingSpeaker(TPelObjRef character, TCallLog& log) : mCharacter(std::move(character)), mLog(log) {}
  const TPelObjRef& GetCharacterObject() const override { return mCharacter; }
  TEntity GetEntity() const override { return entity; }
  TPoint GetPosition() const override { return position; }
  TRect GetBoundingRect() const override { return box; }
  bool HasSkeletonAnimation() const override { return skeleton; }
  void StopWalking() override { mLog.Add("speaker.StopWalking"); }
  void StartTalkAnimation(const std::vector<LipSyncKey>& keys, int32_t soundId) override {
    mLog.Add("speaker.StartTalkAnimation " + std::to_string(keys.size()) + " " + std::to_string(soundId));
  }
  void StopTalkAnimation() override { mLog.Add("speaker.StopTalkAnimation"); }

  TEntity entity = kNoEntity;
  TPoint position;
  TRect box;
  bool skeleton = false;

 private:
  TPelObjRef mCharacter;
  TCallLog& mLog;
};

// The game control as the texts see it (the scene shell): its fonts, its
// characters by object (`current` for any other) and the current scene's
// entity.
class TRecordingTextHost final : public TSceneShellService {
 public:
  TFontManager* GetFontManager() override { return fonts; }
  TTextSpeaker* FindCharacterOrCurrent(const TPelObjRef& character) override {
    for (TRecordingSpeaker* speaker : speakers)
      if (speaker->GetCharacterObject() == character) return speaker;
    return current;
  }
  uint32_t GetCurrentSceneEntity() override { return sceneEntity; }

  TFontManager* fonts = nullptr;
  std::vector<TRecordingSpeaker*> speakers;
  TRecordingSpeaker* current = nullptr;
  TEntity sceneEntity = kNoEntity;
};

// Languages are process-wide: back to "none" (-1) around each test.
class TLanguageScope {
 public:
  TLanguageScope() { Reset(); }
  ~TLanguageScope() { Reset(); }
  static void Reset() {
    SetCurrentTextLanguageId(-1);
    SetSpeechLanguageId(-1);
  }
};

// What the text tests arrange, usable beside another fixture base (the
// screen test's TGLTest).
class TTextWorldParts {
 public:
  // A Text with one entry (language -1) of words and speech, the text of a
  // new part of the hero's dialog.
  TPelObjRef MakeText(const std::u16string& words, const std::u16string& speech = std::u16string(),
                      const std::u16string& name = u"Line") {
    TPelObjRef part = world.Game().CreateObject(eDialogParts, world.dialog, fid::DialogDialogParts, false);
    part.SetName(u"Part");
    TPelObjRef text = world.Game().CreateObject(eTexts, part, fid::DialogPartText, false);
    text.SetName(name);
    TTextLanguageList entries(1);
    entries[0].text = TCompactString(words);
    entries[0].speechPath = TCompactString(speech);
    text.SetTextLanguages(fid::TextTextLanguages, entries, ENotifyMode::Never);
    return text;
  }
  TPelObjRef NewActiveText(const TPelObjRef& text) { return world.Game().CreateActiveObject(eActiveTexts, text); }
  TPelObjRef MakeValue(const std::u16string& name, int32_t number, const std::u16string& string) {
    TPelObjRef value = world.Game().CreateObject(eValues, TPelObjRef(), -1, false);
    value.SetName(name);
    value.SetInt(fid::ValueInt, number, ENotifyMode::Never);
    value.SetString(fid::ValueString, string, ENotifyMode::Never);
    return value;
  }
  void SetGame(int32_t fieldId, int32_t value) { world.gameObject.SetInt(fieldId, value, ENotifyMode::Never); }

  TTestWorld world;
  TRecordingSceneSeams seams;
  TSpeechSound sound{seams.log};
  TRecordingTextHost host;
  TServicesScope services{[this](TServices& s) {
    s.sound = &sound;
    s.sceneShell = &host;
  }};
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningTextList> runningTexts;
  TProcessWideScope<TTextHookNames> hooks;
  TLanguageScope languages;
};

class TextFixture : public ::testing::Test, public TTextWorldParts {};

}  // namespace text_test
