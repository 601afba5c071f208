// The sound and volume commands: startSound, stopSound, getSoundId,
// getSoundProperty, setSoundProperty and toggleSoundPause for single sounds
// by their id, getVolume and setVolume for the five user volume categories
// (music, sound, speech, movie, global: the eMusicVolume ... eGlobalVolume
// constants 0 to 4). Everything goes to the installed sound interface
// (sound/SoundInterface.h); the commands only check the script's values and
// turn volumes of 0..100 into whole decibels.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "commands/framework/Command.h"

// 20 * log10(volume / 100) cut toward zero; -100 dB (the sound interface's
// floor) for 0 and below, where there is no finite logarithm.
int32_t VolumeToDecibels(int32_t volume);

class CmdStartSound final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mFile;
  int32_t mVolume = 100;
  int32_t mBalance = 0;
  bool mLoop = false;
  int32_t mOffset = 0;
};

class CmdStopSound final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mId = -1;
};

class CmdGetSoundId final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mFile;
};

class CmdGetSoundProperty final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mId = -1;
  int32_t mProperty = 0;
};

class CmdSetSoundProperty final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mId = -1;
  int32_t mVolume = 100;
  int32_t mBalance = 0;
  bool mLoop = false;
  int32_t mOffset = 0;
};

class CmdToggleSoundPause final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mId = -1;
};

class CmdGetVolume final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mType = 0;
};

class CmdSetVolume final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mType = 0;
  int32_t mVolume = 0;
};

void DescribeStartSound(TArgSyntax& syntax);
void DescribeStopSound(TArgSyntax& syntax);
void DescribeGetSoundId(TArgSyntax& syntax);
void DescribeGetSoundProperty(TArgSyntax& syntax);
void DescribeSetSoundProperty(TArgSyntax& syntax);
void DescribeToggleSoundPause(TArgSyntax& syntax);
void DescribeGetVolume(TArgSyntax& syntax);
void DescribeSetVolume(TArgSyntax& syntax);
