// The haptic commands: five creators of force-feedback effects (condition,
// constant, left/right, periodic, ramp) that answer an effect id (-1 when no
// controller made the effect), startHapticEffect and stopHapticEffect for
// those ids (-1 stops everything), and the simple rumble. The commands check
// the script's names and strengths; the game-controller manager of the game
// control (game/GameController.h, reached through the script-shell seam)
// fills the SDL records, keeps the effect registry and talks to the
// devices. A numeric parameter of -1 leaves its SDL field zero.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "commands/framework/Command.h"

// The members every effect creator reads: the effect kind (its SDL bit is
// 1 << kind), the direction kind and the numeric parameters in the order of
// the command's arguments.
class THapticEffectCommand : public TCommand {
 public:
  struct TEffectType {
    std::u16string_view name;
    int32_t kind;
  };

 protected:
  // Reads argument 0 among `types` ("Unsupported property '%s'." and false
  // for another name), then `valueCount` numbers and, for a directed effect,
  // the direction name and up to three direction values. A direction name
  // that is none of "none", "polar", "cartesian", "spherical" leaves the
  // effect without a direction.
  bool ReadEffect(std::span<const TEffectType> types, size_t valueCount, bool directed);

  int32_t mKind = 0;
  int32_t mDirection = 0;
  std::array<int32_t, 10> mValues{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int32_t, 3> mDir{};
};

class CmdCreateHapticEffectCondition final : public THapticEffectCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdCreateHapticEffectConstant final : public THapticEffectCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdCreateHapticEffectLeftRight final : public THapticEffectCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdCreateHapticEffectPeriodic final : public THapticEffectCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdCreateHapticEffectRamp final : public THapticEffectCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdStartHapticEffect final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mId = -1;
};

class CmdStopHapticEffect final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mId = -1;
};

class CmdStartHapticRumble final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mStrength = -1;
  int32_t mSmallStrength = -1;
  int32_t mLength = 0;
};

class CmdStopHapticRumble final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

void DescribeCreateHapticEffectCondition(TArgSyntax& syntax);
void DescribeCreateHapticEffectConstant(TArgSyntax& syntax);
void DescribeCreateHapticEffectLeftRight(TArgSyntax& syntax);
void DescribeCreateHapticEffectPeriodic(TArgSyntax& syntax);
void DescribeCreateHapticEffectRamp(TArgSyntax& syntax);
void DescribeStartHapticEffect(TArgSyntax& syntax);
void DescribeStopHapticEffect(TArgSyntax& syntax);
void DescribeStartHapticRumble(TArgSyntax& syntax);
void DescribeStopHapticRumble(TArgSyntax& syntax);
