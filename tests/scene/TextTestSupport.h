// Helpers of the text tests: a sound interface whose answers are set per
// request code, a recording speaker and scene shell (the seams a running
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
#include "sound/SoundInterface.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace text_test {

inline std::string Narrow(const std::u16string& text) { return ToUtf8(text); }

// Answers each request code with its value in `answers` (0 when none) and
// logs "sound <code> <path>" and, for a start, its balance, kind and object.
class TSpeechSound final : public TSoundInterface {
 public:
  explicit TSpeechSound(TCallLog& log) : mLog(log) {}
  using TSoundInterface::StartSound;
  void HandleRequest(const TSoundRequest& request, TSoundAnswer& answer) override {
    std::string line = "sound " + std::to_string(request.code) + " " + ToUtf8(request.path);
    if (request.code == TSoundRequest::kStartSound) {
      line += " balance " + std::to_string(request.balance) + " kind " + std::to_string(request.kind) + " object " +
              std::to_string(request.object.GetIdLink().objectId) + " volume " + std::to_string(request.volume);
    }
    mLog.Add(line);
    answer.code = request.code;
    answer.value = answers.count(request.code) ? answers[request.code] : 0;
  }
  void Update() override {}
  void StartSound(const std::u16string&, int32_t, int32_t, bool, int32_t, int32_t) override {}
  void StopSoundFile(const std::u16string&) override {}
  void StopAndDeleteAll() override {}
  void SetVolumes(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  int32_t GetMusicVolume() const override { return 100; }
  int32_t GetSoundVolume() const override { return 100; }
  int32_t GetSpeechVolume() const override { return 100; }
  int32_t GetMovieVolume() const override { return 100; }
  int32_t GetGlobalVolume() const override { return 100; }
  void SetSoundOff(bool) override {}

  std::map<int32_t, int32_t> answers;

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
