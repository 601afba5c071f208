// The text, dialog, sound and video commands: speech, background and object
// texts with their waits, the text output and speed, dialogs, sounds and
// music by path, volumes, audio buses and videos. Each handler is a row of
// the table at the end of this file.
//
// The texts and dialogs belong to the game control (through the action
// shell; object captions through the scene shell, which makes them for the
// scene objects too), the sounds to the sound interface. In skip mode (a
// cutscene being skipped) nothing is shown or played, waits end at once, and
// a changed scene music is recorded for the skip to restart.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "actions/runtime/internal/PartObjects.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "scene/services/SceneShellService.h"
#include "scene/services/ScriptCommandService.h"
#include "sound/SoundInterface.h"

namespace {

using part_objects::CharacterOrCurrent;
using part_objects::CurrentScene;
using part_objects::Path;

// ---- texts ----

struct TTextPart {
  TPelObjRef text;
  TPelObjRef speaker;  // empty: none
  int32_t alignment = 0;
  TPelObjRef font;  // empty: the speaker's or the game's
  TPoint position;
  bool background = false;
};

// A speech text is shown once and waited for; in skip mode a started one is
// stopped. A background text is only started (never in skip mode).
void ShowTextPart(TActionPartCall& c, const TTextPart& part) {
  TActionShellService& shell = ActionShell();
  if (part.background) {
    if (!c.Skip()) shell.AddBackgroundText(part.text, part.speaker, part.alignment, part.font, part.position);
    return;
  }
  if (c.Skip()) {
    if (c.IsStarted()) {
      shell.StopText(part.text);
      c.SetStarted(false);
    }
    return;
  }
  if (!c.IsStarted()) {
    shell.ShowSpeechText(part.text, part.speaker, part.alignment, part.font, part.position);
    c.SetStarted(true);
  }
  if (shell.IsTextActive(part.text)) {
    c.Wait();
    return;
  }
  c.SetStarted(false);
}

void ShowText(TActionPartCall& c) {
  ShowTextPart(c, {.text = c.Link(),
                   .speaker = CharacterOrCurrent(c, c.AltLink()),
                   .alignment = c.Game().GetInt(fid::GameTextAlignment),
                   .font = TPelObjRef(),
                   .position = TPoint(0, 0),
                   .background = c.Int() != 0});
}

void ShowTextXy(TActionPartCall& c) {
  ShowTextPart(c, {.text = c.Link(),
                   .speaker = TPelObjRef(),
                   .alignment = c.Game().GetInt(fid::GameSpeakerTextAlignment),
                   .font = c.AltLink(),
                   .position = TPoint(c.Int(), c.AltInt()),
                   .background = c.AltInt2() != 0});
}

// A skipped cutscene removes the background texts it started.
void StopTextOfPart(TPellucineObject& part) {
  ActionShell().StopText(TPelObjRef::FromPointer(part.GetLinkedObject(fid::ActionPartLink)));
}
void ShowTextCatchUp(TPellucineObject& part, TGAction&, int32_t, TSkipRecord*) {
  if (part.GetInt(fid::ActionPartInt) == 1) StopTextOfPart(part);
}
void ShowTextXyCatchUp(TPellucineObject& part, TGAction&, int32_t, TSkipRecord*) {
  if (part.GetInt(fid::ActionPartAltInt2) == 1) StopTextOfPart(part);
}

// "<line>' action part of action '<the Action with up to three ancestors>'
// (data id: <id>)...", at warning level.
void WarnObjectText(const TActionPartCall& c, const char16_t* format) {
  if (gLogLevel.load(std::memory_order_relaxed) < 1) return;
  const TPelObjRef& action = c.Action().GetAction();
  LogMessage(1, format, action.GetNameWithParents(3).c_str(), action.GetIdLink().objectId);
}

// The part's alignments 0, 1, 2 are the font manager's 0, 2, 1.
constexpr std::array<int32_t, 3> kObjectTextAlignments = {0, 2, 1};

void ShowObjectText(TActionPartCall& c) {
  const std::u16string fontPath = c.String();
  TPelObjRef font;
  if (fontPath.empty() || !ScriptCommands().ResolveObjectPath(fontPath, font, false)) font = TPelObjRef();
  if (font.IsEmpty()) font = c.Game().GetLinkedObject(fid::GameObjectFont);
  const int32_t choice = c.AltInt2();
  int32_t alignment = 0;
  if (choice >= 0 && choice < static_cast<int32_t>(kObjectTextAlignments.size())) {
    alignment = kObjectTextAlignments[static_cast<size_t>(choice)];
  } else {
    WarnObjectText(c, u"Invalid alignment for text in 'Display object text' action part of action '%s' (data id: "
                      u"%d).");
  }
  if (font.IsEmpty()) {
    WarnObjectText(c, u"No object font set. The text in 'Display object text' action part of action '%s' (data id: "
                      u"%d) will not be visible.");
  }
  SceneShell().AddObjectText(c.Link(), c.AltLink(), alignment, font, TPoint(c.Int(), c.AltInt()));
}

void HideObjectText(TActionPartCall& c) { ActionShell().RemoveObjectText(c.Link()); }
void SkipCurrentText(TActionPartCall&) { ActionShell().SkipText(); }

// The three output modes 0..2; any other value changes nothing.
constexpr int32_t kTextOutputModes = 3;
void SetTextOutput(TActionPartCall& c) {
  const int32_t mode = c.Int();
  if (mode >= 0 && mode < kTextOutputModes) c.Game().SetInt(fid::GameTextOutput, mode, ENotifyMode::IfChanged);
}

void SetTextSpeed(TActionPartCall& c) {
  const TPelObjRef value = c.Link();
  c.Game().SetInt(fid::GameTextSpeed, value.IsEmpty() ? c.Int() : value.GetInt(fid::ValueInt), ENotifyMode::IfChanged);
}

void WaitonCharacterText(TActionPartCall& c) {
  if (!c.Skip() && ActionShell().IsCharacterSpeaking(CharacterOrCurrent(c, c.Link()))) c.Wait();
}

// ---- dialogs ----

// A dialog stopped earlier in the same call stays stopped.
void StartDialog(TActionPartCall& c) {
  if (!c.WasDialogStopped()) ActionShell().StartDialog(c.Link());
}

void StopDialog(TActionPartCall& c) {
  ActionShell().StopDialog();
  c.NoteDialogStopped();
}

// ---- sounds, music and buses ----

// StartSound's kinds.
constexpr int32_t kMusicKind = 0;
constexpr int32_t kSoundKind = 1;

bool IsFilePlaying(const std::u16string& path) { return SoundInterface().IsSoundPlayingByName(path); }

bool IsCurrentMusic(const TActionPartCall& c, const std::u16string& path) {
  const TPelObjRef scene = CurrentScene(c);
  return !scene.IsEmpty() && scene.GetPath(fid::SceneBackgroundMusic) == path;
}

// AltInt2 1 waits while the sound plays; its id is kept in ActionSavedValue.
void PlaySound(TActionPartCall& c) {
  if (c.Skip()) return;
  const std::u16string path = Path(c);
  const bool wait = c.AltInt2() == 1;
  if (wait && c.IsStarted()) {
    if (IsFilePlaying(path)) {
      c.Wait();
      return;
    }
    c.SetStarted(false);
    return;
  }
  const int32_t id = SoundInterface().StartSound(path, c.Link(), c.Int(), c.AltInt(), false, kSoundKind, 0, 0);
  if (id == -1 || !wait) return;
  c.ActiveAction().SetInt(fid::ActionSavedValue, id, ENotifyMode::IfChanged);
  c.SetStarted(true);
  c.Wait();
}

// A skipped cutscene stops the sounds it started that still play.
void PlaySoundCatchUp(TPellucineObject& part, TGAction&, int32_t, TSkipRecord*) {
  const std::u16string path = part.GetPath(fid::ActionPartPath);
  if (IsFilePlaying(path)) SoundInterface().StopSoundByName(path);
}

void PlayLoopedSound(TActionPartCall& c) {
  if (c.Skip()) return;
  SoundInterface().StartSound(Path(c), c.Link(), c.Int(), c.AltInt(), true, kSoundKind, 0, 0);
}

void StopSound(TActionPartCall& c) { SoundInterface().StopSoundByName(Path(c)); }

void WaitonSound(TActionPartCall& c) {
  if (!c.Skip() && IsFilePlaying(Path(c))) c.Wait();
}

// The scene's music, volume and balance; on the current scene the music
// starts (AltInt2 is its fade time). A skip records the scene whose music
// changed instead.
void SetMusic(TActionPartCall& c) {
  TPelObjRef scene = part_objects::SceneOrCurrent(c, c.Link());
  if (scene.IsEmpty()) return;
  const std::u16string path = Path(c);
  scene.SetInt(fid::SceneMusicVolume, c.Int(), ENotifyMode::Never);
  scene.SetInt(fid::SceneMusicBalance, c.AltInt(), ENotifyMode::Never);
  if (c.Skip()) {
    if (path == scene.GetPath(fid::SceneBackgroundMusic)) return;
    if (TSkipRecord* record = c.Record()) {
      if (std::find(record->scenes.begin(), record->scenes.end(), scene) == record->scenes.end())
        record->scenes.push_back(scene);
    }
    scene.SetPath(fid::SceneBackgroundMusic, path, ENotifyMode::Never);
    return;
  }
  scene.SetPath(fid::SceneBackgroundMusic, path, ENotifyMode::Never);
  if (scene == CurrentScene(c))
    SoundInterface().StartSound(path, TPelObjRef(), c.Int(), c.AltInt(), false, kMusicKind, c.AltInt2(), 0);
}

// The volume and balance of the sound that plays Path, changed by its file;
// the scene's music keeps looping, another sound keeps its own looping (read
// through its id; none without one).
void ChangeSoundSettings(TActionPartCall& c) {
  const std::u16string path = Path(c);
  TSoundInterface& sound = SoundInterface();
  const bool music = IsCurrentMusic(c, path);
  bool loop = music;
  if (!music) {
    const int32_t id = ActionShell().FindSoundId(path);
    loop = id != -1 && sound.IsSoundItemLooping(id);
  }
  std::u16string file = path;
  NormalizePath(file);
  sound.SetSoundPropertiesByName(file, c.Int(), c.AltInt(), music ? kMusicKind : kSoundKind, loop, 0);
}

// Category Int (0 sound, 1 music, 2 speech, 3 movie, 4 global); AltInt 0
// sets, 1 adds, 2 subtracts AltInt2, any other keeps; clamped to 0..100.
void SetVolume(TActionPartCall& c) {
  TSoundInterface& sound = SoundInterface();
  const int32_t category = c.Int();
  int64_t volume = 0;
  switch (category) {
    case 0: volume = sound.GetSoundVolume(); break;
    case 1: volume = sound.GetMusicVolume(); break;
    case 2: volume = sound.GetSpeechVolume(); break;
    case 3: volume = sound.GetMovieVolume(); break;
    case 4: volume = sound.GetGlobalVolume(); break;
    default: return;
  }
  const int64_t amount = c.AltInt2();
  switch (c.AltInt()) {
    case 0: volume = amount; break;
    case 1: volume += amount; break;
    case 2: volume -= amount; break;
    default: break;
  }
  const int32_t level = static_cast<int32_t>(std::clamp<int64_t>(volume, 0, 100));
  std::array<int32_t, 5> volumes = {-1, -1, -1, -1, -1};  // music, sound, speech, movie, global
  constexpr std::array<size_t, 5> kSlot = {1, 0, 2, 3, 4};  // by category
  volumes[kSlot[static_cast<size_t>(category)]] = level;
  sound.SetVolumes(volumes[0], volumes[1], volumes[2], volumes[3], volumes[4]);
}

// To Int dB over AltInt ms (relative to the sound's volume); in skip mode
// the volume becomes Int at once, balance and looping kept.
void FadeSound(TActionPartCall& c) {
  const std::u16string path = Path(c);
  const int32_t id = ActionShell().FindSoundId(path);
  if (id == -1) return;
  TSoundInterface& sound = SoundInterface();
  if (!c.Skip()) {
    sound.FadeSoundVolume(id, c.AltInt(), c.Int(), true);
    return;
  }
  const bool music = IsCurrentMusic(c, path);
  sound.SetSoundProperties(id, c.Int(), sound.GetSoundItemBalance(id), music ? kMusicKind : kSoundKind,
                           music || sound.IsSoundItemLooping(id), 0);
}

void SetOutputBus(TActionPartCall& c) {
  const TPelObjRef bus = c.Link();
  if (!bus.IsEmpty()) CharacterOrCurrent(c, c.AltLink()).SetLink(fid::CharacterAudioBus, bus, true);
}

// Int 0 starts a fade of the bus, another value changes the running one.
void FadeBus(TActionPartCall& c) {
  const TPelObjRef bus = c.Link();
  if (!bus.IsEmpty()) ActionShell().FadeBus(bus, c.Int() != 0, c.AltInt2(), c.AltInt());
}

// ---- video ----

// The mode when the part gives none: 3 before a scene or character change,
// else 1.
int32_t VideoMode(const TActionPartCall& c) {
  if (c.AltInt() != 0) return c.AltInt();
  const int32_t next = c.Position() + 1;
  if (next >= c.PartCount()) return 1;
  switch (c.Action().GetPartFields()[static_cast<size_t>(next)].Command()) {
    case acmd::ChangeScene:
    case acmd::ChangeCharacter:
    case acmd::ShowScene:
    case acmd::ShowCharacter: return 3;
    default: return 1;
  }
}

// Waits for a video that plays, then plays its own and waits for it.
void PlayVideo(TActionPartCall& c) {
  if (c.Skip()) return;
  TActionShellService& shell = ActionShell();
  if (c.IsStarted()) {
    if (shell.IsVideoPlaying()) {
      c.Wait();
      return;
    }
    c.SetStarted(false);
    return;
  }
  c.Wait();
  if (shell.IsVideoPlaying()) return;
  shell.PlayVideo(Path(c), c.Int() != 0, VideoMode(c));
  c.SetStarted(true);
}

constexpr TActionPartHandlerEntry kTextSoundCommands[] = {
    {acmd::ShowText, ShowText, ShowTextCatchUp},
    {acmd::ShowTextXy, ShowTextXy, ShowTextXyCatchUp},
    {acmd::ShowObjectText, ShowObjectText, nullptr},
    {acmd::HideObjectText, HideObjectText, nullptr},
    {acmd::SkipCurrentText, SkipCurrentText, nullptr},
    {acmd::SetTextOutput, SetTextOutput, nullptr},
    {acmd::SetTextSpeed, SetTextSpeed, nullptr},
    {acmd::WaitonCharacterText, WaitonCharacterText, nullptr},
    {acmd::StartDialog, StartDialog, nullptr},
    {acmd::StopDialog, StopDialog, nullptr},
    {acmd::PlaySound, PlaySound, PlaySoundCatchUp},
    {acmd::PlayLoopedSound, PlayLoopedSound, nullptr},
    {acmd::StopSound, StopSound, nullptr},
    {acmd::WaitonSound, WaitonSound, nullptr},
    {acmd::SetMusic, SetMusic, nullptr},
    {acmd::ChangeSoundSettings, ChangeSoundSettings, nullptr},
    {acmd::SetVolume, SetVolume, nullptr},
    {acmd::FadeSound, FadeSound, nullptr},
    {acmd::SetOutputBus, SetOutputBus, nullptr},
    {acmd::FadeBus, FadeBus, nullptr},
    {acmd::PlayVideo, PlayVideo, nullptr},
};

}  // namespace

std::span<const TActionPartHandlerEntry> TextSoundCommandHandlers() { return kTextSoundCommands; }
