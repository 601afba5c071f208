/*
 * Lets scripts start, stop, find, inspect and change single sounds, and read or set the general
 * volume of each volume type. Each Run checks the arguments and stores them in members, then calls
 * Execute, which talks to the sound interface using those members alone; a refused argument
 * returns false before Execute. Sounds are named by the id that startSound or getSoundId answers,
 * with -1 meaning no sound. Volumes of single sounds are converted from percent to decibels on the
 * way out, while the general volumes stay in percent.
 */
#include "commands/cmds/SoundCommands.h"

#include <array>
#include <cmath>
#include <string_view>

#include "commands/cmds/internal/CommandArguments.h"
#include "commands/framework/ArgSyntax.h"
#include "database/ObjRef.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "sound/SoundInterface.h"

namespace {

// Sounds the scripts start are sound effects (kind 0 is the background
// music).
constexpr int32_t kScriptSoundKind = 1;
// Stands for mute, since the logarithm of zero has no finite value.
constexpr int32_t kSilenceDecibels = -100;
// The last of five types, 0 to 4. Raising it calls for longer arrays in CmdGetVolume and
// CmdSetVolume, which are indexed by the type.
constexpr uint32_t kLastVolumeType = 4;

// getSoundProperty's names by their code.
enum ESoundProperty : int32_t { kVolume, kBalance, kOffset, kDuration, kLoop, kPlaying, kPaused };
// The order must follow ESoundProperty, because the index found here is used as the code:
// u"duration" is entry 3, which is kDuration.
constexpr std::array<std::u16string_view, 7> kSoundProperties = {
    u"volume", u"balance", u"offset", u"duration", u"loop", u"playing", u"paused",
};

// startSound and getSoundId both pass their file through here, so the text that looks a sound up
// is formed in the same way as the text it was started with. A missing argument gives an empty
// path.
std::u16string NormalizedPathArgument(const TArgVariant* value) {
  std::u16string path = value ? value->GetPath() : std::u16string();
  NormalizePath(path);
  return path;
}

// The volume, balance and offset flags of startSound and setSoundProperty.
void ReadSoundFlags(const TArgVariant* volume, const TArgVariant* balance, const TArgVariant* offset,
                    int32_t& volumeOut, int32_t& balanceOut, int32_t& offsetOut) {
  // Each output doubles as the fallback: what the member held before the call stays when the flag
  // is missing. Loop is left out because the two callers fall back differently.
  volumeOut = command_args::Int(volume, volumeOut);
  balanceOut = command_args::Int(balance, balanceOut);
  offsetOut = command_args::Int(offset, offsetOut);
}

// Must pass before Execute runs, since getVolume and setVolume use the type as an array index
// there.
bool CheckVolumeType(int32_t type) {
  if (command_args::InRange(type, kLastVolumeType)) return true;
  PEL_LOG_WARNING(u"Invalid sound type %d.", type);
  return false;
}

// The long flag names are the ones the Run methods of startSound and setSoundProperty ask for, so
// they have to stay in step.
void DescribeSoundFlags(TArgSyntax& syntax) {
  syntax.AddFlag(u"vol", u"volume", TArgVariant::kInt, false);
  syntax.SetFlagDoc(u"volume", u"Volume of the sound from 0 (mute) to 100 (full volume).", u"", u"100");
  syntax.AddFlag(u"bal", u"balance", TArgVariant::kInt, false);
  syntax.SetFlagDoc(u"balance", u"Balance of the sound from -100 (left) over 0 (centre) to 100 (right).", u"", u"0");
  syntax.AddFlag(u"lop", u"loop", TArgVariant::kBool, false);
  syntax.SetFlagDoc(u"loop", u"If true the sound is played repeatedly instead of once.", u"", u"false");
  syntax.AddFlag(u"ofs", u"offset", TArgVariant::kInt, false);
  syntax.SetFlagDoc(u"offset", u"Position in the sound to seek to, in milliseconds.", u"", u"0");
}

void DescribeSoundId(TArgSyntax& syntax) {
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"soundID", u"The id of the sound as startSound or getSoundId returned it.");
}

// The numbers must agree with the order of the arrays in the Execute methods of getVolume and
// setVolume.
constexpr char16_t kVolumeTypes[] =
    u"The volume type: eMusicVolume (0), eSoundVolume (1), eSpeechVolume (2), eMovieVolume (3) or "
    u"eGlobalVolume (4).";

}  // namespace

// Turns a percentage into whole decibels, 20 times the base-10 logarithm of volume / 100: 100
// gives 0, 50 gives -6, 10 gives -20 and 1 gives -40.
int32_t VolumeToDecibels(int32_t volume) {
  if (volume <= 0) return kSilenceDecibels;
  // trunc cuts toward zero, so -6.02 becomes -6, and volumes from 90 to 99 all come out as 0, like
  // 100.
  return static_cast<int32_t>(std::trunc(20.0 * std::log10(static_cast<double>(volume) / 100.0)));
}

bool CmdStartSound::Run(lua_State* L) {
  const TArgVariant* file = Argument(0);
  if (!file) {
    PEL_LOG_WARNING(u"startSound without sounditem");
    return false;
  }
  mFile = NormalizedPathArgument(file);
  ReadSoundFlags(Flag(u"volume"), Flag(u"balance"), Flag(u"offset"), mVolume, mBalance, mOffset);
  // Here a missing loop flag keeps the member's value; setSoundProperty asks the sound instead.
  mLoop = command_args::Bool(Flag(u"loop"), mLoop);
  return Execute(L);
}

bool CmdStartSound::Execute(lua_State* L) {
  // No object goes with a script's sound, hence the empty reference. With volume=70 the call
  // passes -3 decibels, while balance and offset go on unchanged.
  const int32_t id = SoundInterface().StartSound(mFile, TPelObjRef(), VolumeToDecibels(mVolume), mBalance, mLoop,
                                                 kScriptSoundKind, 0, mOffset);
  CommandResult().SetInt(id);
  PushResult(L);
  return true;
}

bool CmdStopSound::Run(lua_State* L) {
  mId = command_args::Int(Argument(0), mId);
  return Execute(L);
}

bool CmdStopSound::Execute(lua_State* L) {
  // -1 is what startSound answers for a failed start, so a script may pass that result straight
  // on: the sound interface is not asked and the answer is false.
  CommandResult().SetBool(mId != -1 && SoundInterface().StopSound(mId));
  PushResult(L);
  return true;
}

bool CmdGetSoundId::Run(lua_State* L) {
  const TArgVariant* file = Argument(0);
  if (!file) {
    PEL_LOG_WARNING(u"getSoundId without sounditem");
    return false;
  }
  mFile = NormalizedPathArgument(file);
  return Execute(L);
}

bool CmdGetSoundId::Execute(lua_State* L) {
  CommandResult().SetInt(SoundInterface().GetSoundId(mFile));
  PushResult(L);
  return true;
}

bool CmdGetSoundProperty::Run(lua_State* L) {
  mId = command_args::Int(Argument(0), mId);
  const std::u16string& name = command_args::String(Argument(1));
  mProperty = command_args::IndexOf(kSoundProperties, name);
  // An unknown name ends here, so Execute can rely on a code from 0 to 6.
  if (mProperty < 0) {
    PEL_LOG_WARNING(u"Unsupported property '%s'.", name.c_str());
    return false;
  }
  return Execute(L);
}

bool CmdGetSoundProperty::Execute(lua_State* L) {
  TArgVariant& result = CommandResult();
  TSoundInterface& sound = SoundInterface();
  if (mId == -1) {
    result.SetInt(-1);  // whatever the property: no sound was named
  } else {
    // The result's type follows the property: an integer for the first four codes, a boolean for
    // the last three.
    switch (mProperty) {
      case kVolume:
        result.SetInt(sound.GetSoundItemVolume(mId));
        break;
      case kBalance:
        result.SetInt(sound.GetSoundItemBalance(mId));
        break;
      case kOffset:
        result.SetInt(sound.GetSoundItemOffset(mId));
        break;
      case kDuration:
        result.SetInt(sound.GetSoundItemDuration(mId));
        break;
      case kLoop:
        result.SetBool(sound.IsSoundItemLooping(mId));
        break;
      case kPlaying:
        result.SetBool(sound.IsSoundPlaying(mId));
        break;
      // kPaused is the only code left for this branch. A new property needs its own case, or it
      // would be answered as paused.
      default:
        result.SetBool(sound.IsSoundPaused(mId));
        break;
    }
  }
  PushResult(L);
  return true;
}

bool CmdSetSoundProperty::Run(lua_State* L) {
  mId = command_args::Int(Argument(0), mId);
  ReadSoundFlags(Flag(u"volume"), Flag(u"balance"), Flag(u"offset"), mVolume, mBalance, mOffset);
  if (const TArgVariant* loop = Flag(u"loop")) {
    mLoop = loop->GetBool();
  } else if (mId != -1) {
    // SetSoundProperties takes a full set of values, so without the flag the current loop state is
    // read first and handed back; changing only the volume does not end a loop.
    mLoop = SoundInterface().IsSoundItemLooping(mId);
  }
  return Execute(L);
}

// Hands over all values in one call: volume=50 with balance=20 sends -6 decibels and balance 20.
// For id -1 the answer is false without a call to the sound interface.
bool CmdSetSoundProperty::Execute(lua_State* L) {
  // Flags left out do not keep the sound's values: volume 100, balance 0.
  const bool changed = mId != -1 && SoundInterface().SetSoundProperties(mId, VolumeToDecibels(mVolume), mBalance,
                                                                        kScriptSoundKind, mLoop, mOffset);
  CommandResult().SetBool(changed);
  PushResult(L);
  return true;
}

bool CmdToggleSoundPause::Run(lua_State* L) {
  mId = command_args::Int(Argument(0), mId);
  return Execute(L);
}

// Works on the sound's present state, so a second run reverses the first. The answer does not tell
// whether the sound is now paused; getSoundProperty with 'paused' does.
bool CmdToggleSoundPause::Execute(lua_State* L) {
  CommandResult().SetBool(mId != -1 && SoundInterface().ToggleSoundPause(mId));
  PushResult(L);
  return true;
}

bool CmdGetVolume::Run(lua_State* L) {
  mType = command_args::Int(Argument(0), mType);
  if (!CheckVolumeType(mType)) return false;
  return Execute(L);
}

bool CmdGetVolume::Execute(lua_State* L) {
  const TSoundInterface& sound = SoundInterface();
  // Listed in the order of the type codes, so type 2 picks the speech volume. CmdSetVolume hands
  // its slots to SetVolumes in the same order.
  const int32_t volumes[] = {sound.GetMusicVolume(), sound.GetSoundVolume(), sound.GetSpeechVolume(),
                             sound.GetMovieVolume(), sound.GetGlobalVolume()};
  CommandResult().SetInt(volumes[mType]);
  PushResult(L);
  return true;
}

bool CmdSetVolume::Run(lua_State* L) {
  mType = command_args::Int(Argument(0), mType);
  if (!CheckVolumeType(mType)) return false;
  mVolume = command_args::Int(Argument(1), mVolume);
  // Both checks come before Execute, so a refused call changes no volume.
  if (!command_args::InRange(mVolume, 100)) {
    PEL_LOG_WARNING(u"Invalid volume %d. Volume must be between 0 and 100.", mVolume);
    return false;
  }
  return Execute(L);
}

bool CmdSetVolume::Execute(lua_State*) {
  int32_t volumes[] = {-1, -1, -1, -1, -1};  // -1: unchanged
  // Only the chosen slot is filled: type 3 with volume 50 sends -1, -1, -1, 50, -1. The value goes
  // on as a percentage, without VolumeToDecibels.
  volumes[mType] = mVolume;
  SoundInterface().SetVolumes(volumes[0], volumes[1], volumes[2], volumes[3], volumes[4]);
  // Nothing is pushed for the script, in keeping with a description that declares no return value.
  return true;
}

void DescribeStartSound(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Plays a sound file.");
  syntax.AddArgument(TArgVariant::kPath, true);
  syntax.AddArgumentDoc(u"sounditem", u"Relative filename of sound which should be started.");
  DescribeSoundFlags(syntax);
  syntax.AddReturnValue(u"soundID", u"The id of the started sound, -1 if the sound could not be started.");
  syntax.AddExample(u"",
                    u"local soundId = startSound('pelpath:sounds/door.ogg', {flags=1, volume=70, "
                    u"balance=-10, loop=true, offset=1000})");
  syntax.SetGroup(u"startSound", u"PelPlayerCmds");
}

void DescribeStopSound(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Stops the specified sound.");
  DescribeSoundId(syntax);
  syntax.AddReturnValue(u"status", u"True if the sound was stopped, false if there was no such sound.");
  syntax.AddExample(u"",
                    u"local soundId = startSound('pelpath:sounds/rain.ogg', {flags=1, loop=true})\n"
                    u"stopSound(soundId)");
  syntax.SetGroup(u"stopSound", u"PelPlayerCmds");
}

void DescribeGetSoundId(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Gets the sound ID of the specified sound if it is currently active.");
  syntax.AddArgument(TArgVariant::kPath, true);
  syntax.AddArgumentDoc(u"sounditem", u"Relative filename of the sound.");
  syntax.AddReturnValue(u"soundID", u"The id of the sound, -1 if the sound is not active.");
  syntax.AddExample(u"",
                    u"local soundId = getSoundId('pelpath:sounds/rain.ogg')\n"
                    u"if soundId ~= -1 then\n  stopSound(soundId)\nend");
  syntax.SetGroup(u"getSoundId", u"PelPlayerCmds");
}

void DescribeGetSoundProperty(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Return the requested sound property");
  DescribeSoundId(syntax);
  // The names in the text below repeat kSoundProperties; a new property belongs in both.
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"property",
                        u"volume (0 to 100, -1 if not available), balance (-100 to 100, 0 if not available), "
                        u"offset (milliseconds, -1 if not available), duration (milliseconds, -1 if not "
                        u"available), loop, playing, paused (false if not available).");
  syntax.AddReturnValue(u"property", u"The value of the property: an integer or a boolean.");
  syntax.AddExample(u"",
                    u"local soundId = startSound('pelpath:sounds/rain.ogg')\n"
                    u"local duration = getSoundProperty(soundId, 'duration')");
  syntax.SetGroup(u"getSoundProperty", u"PelPlayerCmds");
}

void DescribeSetSoundProperty(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Sets properties of the specified sound.");
  DescribeSoundId(syntax);
  // The same flags as for startSound, but a missing loop flag differs: Run then keeps the sound's
  // own loop state.
  DescribeSoundFlags(syntax);
  syntax.AddReturnValue(u"status", u"True if the sound exists, false otherwise.");
  syntax.AddExample(u"",
                    u"local soundId = startSound('pelpath:sounds/rain.ogg')\n"
                    u"setSoundProperty(soundId, {flags=1, volume=50, balance=20})");
  syntax.SetGroup(u"setSoundProperty", u"PelPlayerCmds");
}

void DescribeToggleSoundPause(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Pause/resume the specified sound.");
  DescribeSoundId(syntax);
  syntax.AddReturnValue(u"status", u"True if the sound exists, false otherwise.");
  syntax.AddExample(u"", u"local soundId = startSound('pelpath:sounds/rain.ogg')\ntoggleSoundPause(soundId)");
  syntax.SetGroup(u"toggleSoundPause", u"PelPlayerCmds");
}

void DescribeGetVolume(TArgSyntax& syntax) {
  syntax.SetDescription(u"Returns the general volume for background music, sound or speech output.");
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"type", kVolumeTypes);
  syntax.AddReturnValue(u"volume", u"The volume from 0 to 100.");
  syntax.AddExample(u"Music louder than half", u"if getVolume(eMusicVolume) > 50 then end");
  syntax.AddExample(u"Speech muted", u"if getVolume(eSpeechVolume) == 0 then end");
  syntax.AddExample(u"Global volume at full", u"if getVolume(eGlobalVolume) == 100 then end");
  syntax.SetGroup(u"getVolume", u"PelPlayerCmds");
}

void DescribeSetVolume(TArgSyntax& syntax) {
  syntax.SetDescription(u"Sets the general volume for background music, sound or speech output.");
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"type", kVolumeTypes);
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"volume", u"The volume from 0 (mute) to 100 (full volume).");
  syntax.AddExample(u"", u"setVolume(eSpeechVolume, 50)");
  syntax.SetGroup(u"setVolume", u"PelPlayerCmds");
}
