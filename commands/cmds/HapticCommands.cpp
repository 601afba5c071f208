/*
 * Lets Lua scripts create, start and stop controller haptic effects and simple rumbles. A
 * creator's Run calls ReadEffect, which checks the effect type against that creator's table and
 * fills the kind, the numbers and, for directed effects, the direction; Execute then passes them
 * to the game controller and answers an effect id. The script hands that id to the start and stop
 * commands. Rumble works without ids and takes percentages. The number of values and the directed
 * flag appear both in Run and in the matching Describe function, and the two have to agree.
 */
#include "commands/cmds/HapticCommands.h"

#include <initializer_list>
#include <string>

#include "commands/cmds/internal/CommandArguments.h"
#include "commands/framework/ArgSyntax.h"
#include "foundation/Log.h"
#include "game/GameController.h"
#include "game/services/ScriptShellService.h"

namespace {

using TEffectType = THapticEffectCommand::TEffectType;

// The effect types each creator accepts, in the order they are compared.
constexpr TEffectType kConditionTypes[] = {{u"spring", kHapticSpring},
                                           {u"damper", kHapticDamper},
                                           {u"inertia", kHapticInertia},
                                           {u"friction", kHapticFriction}};
// A table with a single entry still matters: any other type name makes ReadEffect fail before the
// controller is asked.
constexpr TEffectType kConstantTypes[] = {{u"constant", kHapticConstant}};
constexpr TEffectType kLeftRightTypes[] = {{u"leftright", kHapticLeftRight}};
// The name leftright is also in kLeftRightTypes. The command the script calls, not the type name,
// decides which create method of the controller receives the kind.
constexpr TEffectType kPeriodicTypes[] = {{u"sine", kHapticSine},
                                          {u"leftright", kHapticLeftRight},
                                          {u"triangle", kHapticTriangle},
                                          {u"sawtoothup", kHapticSawtoothUp},
                                          {u"sawtoothdown", kHapticSawtoothDown}};
constexpr TEffectType kRampTypes[] = {{u"ramp", kHapticRamp}};

// A name's position is the direction value passed on, for example "cartesian" gives 2, so the
// order has to follow the kHapticDirection constants.
constexpr std::array<std::u16string_view, 4> kDirections = {u"none", u"polar", u"cartesian", u"spherical"};
// This pins only the last position; swapping two earlier names would still compile and would mix
// up their directions.
static_assert(kHapticDirectionSpherical == 3);

// Upper limit of a strength in percent. CmdStartHapticRumble::Execute divides by 100.0f, so
// changing this limit alone would let the scaled value leave the range 0.0 to 1.0.
constexpr uint32_t kMaxStrength = 100;

// The controller is fetched anew for each command and can be null, so each Execute tests it before
// use.
TGameController* Manager() { return ScriptShell().GetGameController(); }

// An id of -1 is still pushed as a normal result and the command returns true. This differs from
// an unknown effect type, where Run returns false and pushes nothing.
bool PushEffectId(lua_State* L, int32_t id) {
  CommandResult().SetInt(id);
  PushResult(L);
  return true;
}

bool PushStatus(lua_State* L, bool status) {
  CommandResult().SetBool(status);
  PushResult(L);
  return true;
}

// The creators' syntax: the effect type, the numbers, and for directed
// effects the direction with its three optional values.
void DescribeEffect(TArgSyntax& syntax, const char16_t* description, const char16_t* types,
                    std::initializer_list<const char16_t*> values, bool directed) {
  syntax.SetVersion(u"4.3");
  syntax.SetDescription(description);
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"effectType", types);
  // The names have to stand in the order in which Execute passes mValues on, and their number has
  // to equal the valueCount given to ReadEffect; otherwise the documented direction arguments no
  // longer sit where ReadEffect looks for them.
  for (const char16_t* name : values) {
    syntax.AddArgument(TArgVariant::kInt, true);
    syntax.AddArgumentDoc(name, u"The effect's " + std::u16string(name) +
                                    u" in SDL's terms (-1: not set). Lengths and delays are milliseconds.");
  }
  if (directed) {
    syntax.AddArgument(TArgVariant::kString, true);
    syntax.AddArgumentDoc(u"effectDirection",
                          u"none, polar (uses dir0), spherical (uses dir0 and dir1) or cartesian (uses dir0, dir1 "
                          u"and dir2, the height where supported).");
    for (const char16_t* name : {u"dir0", u"dir1", u"dir2"}) {
      syntax.AddArgument(TArgVariant::kInt, false);
      syntax.AddArgumentDoc(name, u"A direction value; 0 is not used.");
    }
  }
  syntax.AddReturnValue(u"effectID",
                        u"Unique id of the effect or -1 if effect was not supported on connected "
                        u"controller.");
}

}  // namespace

// Reads the arguments by position: the type at 0, valueCount numbers from 1, then for directed
// effects the direction at 1 + valueCount and its values after that. With 7 values, as for the
// constant effect, the direction is Argument(8) and dir0 to dir2 are Arguments 9 to 11. On false
// the caller must not go on to Execute, since the members were not filled from this call.
bool THapticEffectCommand::ReadEffect(std::span<const TEffectType> types, size_t valueCount, bool directed) {
  const std::u16string& name = command_args::String(Argument(0));
  const TEffectType* found = nullptr;
  for (const TEffectType& type : types) {
    // The comparison is exact and case-sensitive, so "Sine" is refused where "sine" is accepted.
    if (type.name == name) {
      found = &type;
      break;
    }
  }
  if (!found) {
    PEL_LOG_WARNING(u"Unsupported property '%s'.", name.c_str());
    return false;
  }
  mKind = found->kind;
  // A number that is not given becomes -1, the documented mark for "not set". The second bound
  // keeps the write inside mValues if valueCount is ever larger. Entries from valueCount on are
  // left as they were, so an Execute may read only as many values as its Run asked for.
  for (size_t i = 0; i < valueCount && i < mValues.size(); ++i) mValues[i] = command_args::Int(Argument(1 + i), -1);
  if (directed) {
    const int32_t direction = command_args::IndexOf(kDirections, command_args::String(Argument(1 + valueCount)));
    // Unlike an unknown effect type, an unknown direction name is no error: it becomes
    // kHapticDirectionNone without a warning.
    mDirection = direction < 0 ? kHapticDirectionNone : direction;
    // Direction values fall back to 0, not -1. A script that passes 'polar', 20000 gets mDirection
    // 1 and mDir 20000, 0, 0.
    for (size_t i = 0; i < mDir.size(); ++i) mDir[i] = command_args::Int(Argument(2 + valueCount + i), 0);
  }
  return true;
}

bool CmdCreateHapticEffectCondition::Run(lua_State* L) {
  // Eight numbers and no direction: CreateConditionEffect takes neither a direction nor its
  // values.
  if (!ReadEffect(kConditionTypes, 8, false)) return false;
  return Execute(L);
}

bool CmdCreateHapticEffectCondition::Execute(lua_State* L) {
  TGameController* manager = Manager();
  const auto& v = mValues;
  // Without a controller the script gets -1, the same answer it gets for an unsupported effect, so
  // it needs only one check.
  return PushEffectId(
      L, manager ? manager->CreateConditionEffect(mKind, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) : -1);
}

bool CmdCreateHapticEffectConstant::Run(lua_State* L) {
  if (!ReadEffect(kConstantTypes, 7, true)) return false;
  return Execute(L);
}

bool CmdCreateHapticEffectConstant::Execute(lua_State* L) {
  TGameController* manager = Manager();
  const auto& v = mValues;
  // The direction and its values go before the numbers here, although the script passes them after
  // the numbers.
  return PushEffectId(L, manager ? manager->CreateConstantEffect(mKind, mDirection, mDir[0], mDir[1], mDir[2], v[0],
                                                                 v[1], v[2], v[3], v[4], v[5], v[6])
                                 : -1);
}

bool CmdCreateHapticEffectLeftRight::Run(lua_State* L) {
  if (!ReadEffect(kLeftRightTypes, 3, false)) return false;
  return Execute(L);
}

bool CmdCreateHapticEffectLeftRight::Execute(lua_State* L) {
  TGameController* manager = Manager();
  // This effect has no delay: the three values are the length, the large magnitude and the small
  // magnitude.
  return PushEffectId(L, manager ? manager->CreateLeftRightEffect(mKind, mValues[0], mValues[1], mValues[2]) : -1);
}

bool CmdCreateHapticEffectPeriodic::Run(lua_State* L) {
  // Ten numbers, more than the other creators read, so the direction is Argument(11) and mValues
  // has to hold at least ten entries.
  if (!ReadEffect(kPeriodicTypes, 10, true)) return false;
  return Execute(L);
}

bool CmdCreateHapticEffectPeriodic::Execute(lua_State* L) {
  TGameController* manager = Manager();
  const auto& v = mValues;
  return PushEffectId(L, manager ? manager->CreatePeriodicEffect(mKind, mDirection, mDir[0], mDir[1], mDir[2], v[0],
                                                                 v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9])
                                 : -1);
}

bool CmdCreateHapticEffectRamp::Run(lua_State* L) {
  if (!ReadEffect(kRampTypes, 8, true)) return false;
  return Execute(L);
}

bool CmdCreateHapticEffectRamp::Execute(lua_State* L) {
  TGameController* manager = Manager();
  // v[2] and v[3] are the start and end levels. The example in DescribeCreateHapticEffectRamp goes
  // from 0 to 30000 within 1500 milliseconds.
  const auto& v = mValues;
  return PushEffectId(L, manager ? manager->CreateRampEffect(mKind, mDirection, mDir[0], mDir[1], mDir[2], v[0], v[1],
                                                             v[2], v[3], v[4], v[5], v[6], v[7])
                                 : -1);
}

bool CmdStartHapticEffect::Run(lua_State* L) {
  mId = command_args::Int(Argument(0), -1);
  return Execute(L);
}

bool CmdStartHapticEffect::Execute(lua_State* L) {
  TGameController* manager = Manager();
  // A creator answers -1 when it fails, so a script may pass its id straight on: -1 gives false
  // and StartEffect is not called.
  return PushStatus(L, mId != -1 && manager && manager->StartEffect(mId));
}

bool CmdStopHapticEffect::Run(lua_State* L) {
  mId = command_args::Int(Argument(0), -1);
  return Execute(L);
}

bool CmdStopHapticEffect::Execute(lua_State* L) {
  TGameController* manager = Manager();
  if (!manager) return PushStatus(L, false);
  // Here -1 means all effects, not a failed one. Passing on the id of a failed creation, or no id
  // at all, therefore stops all effects, so a script that wants to stop just one should check its
  // id first.
  return PushStatus(L, mId == -1 ? manager->StopAllEffects() : manager->StopEffect(mId));
}

bool CmdStartHapticRumble::Run(lua_State* L) {
  // The fallback of -1 lies outside 0 to 100, so a strength that is not given ends the command
  // with a warning instead of starting a silent rumble.
  mStrength = command_args::Int(Argument(0), -1);
  if (!command_args::InRange(mStrength, kMaxStrength)) {
    PEL_LOG_WARNING(u"Strength is out of range.");
    return false;
  }
  mSmallStrength = command_args::Int(Argument(1), -1);
  if (!command_args::InRange(mSmallStrength, kMaxStrength)) {
    PEL_LOG_WARNING(u"Small strength is out of range.");
    return false;
  }
  // The length is not range-checked, because -1 is a valid value that stands for an endless
  // rumble. If it is not given, it is 0.
  mLength = command_args::Int(Argument(2), 0);
  return Execute(L);
}

bool CmdStartHapticRumble::Execute(lua_State* L) {
  TGameController* manager = Manager();
  // Turns percent into a fraction, so 50 becomes 0.5 and 100 becomes 1.0. The cast has to come
  // before the division: in integers, each strength below 100 would give 0.
  return PushStatus(L, manager && manager->StartRumble(static_cast<float>(mStrength) / 100.0f,
                                                       static_cast<float>(mSmallStrength) / 100.0f, mLength));
}

bool CmdStopHapticRumble::Run(lua_State* L) { return Execute(L); }

bool CmdStopHapticRumble::Execute(lua_State* L) {
  TGameController* manager = Manager();
  // A rumble has no id, so it is stopped as a whole; without a controller the answer is false.
  return PushStatus(L, manager && manager->StopRumble());
}

void DescribeCreateHapticEffectCondition(TArgSyntax& syntax) {
  DescribeEffect(
      syntax, u"Create an new haptic condition effect.", u"spring, damper, inertia or friction.",
      {u"length", u"delay", u"right_sat", u"left_sat", u"right_coeff", u"left_coeff", u"deadband", u"center"}, false);
  syntax.AddExample(u"",
                    u"local id = createHapticEffectCondition('spring', 1000, 0, 0xFFFF, 0xFFFF, 0x2000, 0x2000, "
                    u"0, 0)\nstartHapticEffect(id)");
  syntax.SetGroup(u"createHapticEffectCondition", u"PelPlayerCmds");
}

void DescribeCreateHapticEffectConstant(TArgSyntax& syntax) {
  // The final true adds the direction and dir0 to dir2, so a full call has 12 arguments: the type,
  // seven numbers and these four.
  DescribeEffect(syntax, u"Create an new haptic constant effect.", u"constant.",
                 {u"length", u"delay", u"level", u"attack_length", u"attack_level", u"fade_length", u"fade_level"},
                 true);
  syntax.AddExample(u"",
                    u"local id = createHapticEffectConstant('constant', 1000, 0, 20000, -1, -1, -1, -1, 'polar', "
                    u"20000)\nstartHapticEffect(id)");
  syntax.SetGroup(u"createHapticEffectConstant", u"PelPlayerCmds");
}

void DescribeCreateHapticEffectLeftRight(TArgSyntax& syntax) {
  DescribeEffect(syntax, u"Create an new haptic Left/Right effect.", u"leftright.",
                 {u"length", u"large_magnitude", u"small_magnitude"}, false);
  syntax.AddExample(u"",
                    u"local id = createHapticEffectLeftRight('leftright', 500, 30000, 10000)\n"
                    u"startHapticEffect(id)");
  syntax.SetGroup(u"createHapticEffectLeftRight", u"PelPlayerCmds");
}

void DescribeCreateHapticEffectPeriodic(TArgSyntax& syntax) {
  DescribeEffect(syntax, u"Create an new haptic periodic effect.",
                 u"sine, leftright, triangle, sawtoothup or sawtoothdown.",
                 {u"length", u"delay", u"peroid", u"magnitude", u"offset", u"phase", u"attack_length", u"attack_level",
                  u"fade_length", u"fade_level"},
                 true);
  syntax.AddExample(u"",
                    u"local id = createHapticEffectPeriodic('sine', 2000, 0, 100, 20000, 0, 0, -1, -1, -1, -1, "
                    u"'none')\nstartHapticEffect(id)");
  syntax.SetGroup(u"createHapticEffectPeriodic", u"PelPlayerCmds");
}

void DescribeCreateHapticEffectRamp(TArgSyntax& syntax) {
  DescribeEffect(
      syntax, u"Create an new haptic ramp effect.", u"ramp.",
      {u"length", u"delay", u"start", u"end", u"attack_length", u"attack_level", u"fade_length", u"fade_level"}, true);
  syntax.AddExample(u"",
                    u"local id = createHapticEffectRamp('ramp', 1500, 0, 0, 30000, -1, -1, -1, -1, 'none')\n"
                    u"startHapticEffect(id)");
  syntax.SetGroup(u"createHapticEffectRamp", u"PelPlayerCmds");
}

void DescribeStartHapticEffect(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.3");
  syntax.SetDescription(u"Start the specified haptic effect.");
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"effectID", u"The id a createHapticEffect command returned.");
  syntax.AddReturnValue(u"status", u"True if at least one controller started the effect.");
  syntax.AddExample(u"", u"startHapticEffect(createHapticEffectLeftRight('leftright', 500, 30000, 10000))");
  syntax.SetGroup(u"startHapticEffect", u"PelPlayerCmds");
}

void DescribeStopHapticEffect(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.3");
  syntax.SetDescription(u"Stop the specified haptic effect.");
  syntax.AddArgument(TArgVariant::kInt, true);
  // The meaning of -1 documented here is carried out by CmdStopHapticEffect::Execute, while
  // startHapticEffect answers false for the same id.
  syntax.AddArgumentDoc(u"effectID", u"The id a createHapticEffect command returned; -1 stops all effects.");
  syntax.AddReturnValue(u"status", u"True if at least one controller stopped the effect.");
  syntax.AddExample(u"", u"stopHapticEffect(-1)");
  syntax.SetGroup(u"stopHapticEffect", u"PelPlayerCmds");
}

void DescribeStartHapticRumble(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.3");
  syntax.SetDescription(u"Start an basic haptic rumble effect.");
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"strength", u"Strength of the large motor from 0 to 100.");
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"smallstrength", u"Strength of the small motor from 0 to 100.");
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"length", u"Length of the rumble in milliseconds, -1 for infinite.");
  syntax.AddReturnValue(u"status", u"True if at least one controller rumbles.");
  syntax.AddExample(u"", u"startHapticRumble(50, 50, 300)");
  syntax.SetGroup(u"startHapticRumble", u"PelPlayerCmds");
}

void DescribeStopHapticRumble(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.3");
  syntax.SetDescription(u"Stop the simple haptic rumble effect.");
  syntax.AddReturnValue(u"status", u"True if at least one controller has a rumble effect.");
  // The example needs the stop call because a length of -1 never runs out by itself.
  syntax.AddExample(u"", u"startHapticRumble(100, 100, -1)\nstopHapticRumble()");
  syntax.SetGroup(u"stopHapticRumble", u"PelPlayerCmds");
}
