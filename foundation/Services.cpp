/*
 * Keeps one process-wide record of services and hooks and reports which of them are unset.
 * InstallServices assigns over the whole record and GetServices returns a reference to that same
 * record, so a reference taken earlier sees later installs. The report walks a constant table
 * pairing a display name with a test: DescribeMissingServices joins the names whose test fails,
 * and LogMissingServices runs it on the installed record.
 */
#include "foundation/Services.h"

#include "foundation/Log.h"

namespace {

// Built on the first call, so it can be used during static initialisation; until an install it is
// a default-constructed record.
TServices& Record() {
  static TServices services;
  return services;
}

// Every slot with the name the missing-service line gives it, in record
// order. A new slot adds one line here.
struct TServiceSlot {
  const char16_t* name;
  // A captureless lambda converts to this plain pointer, which keeps the table constexpr.
  bool (*installed)(const TServices& services);
};
// An entry testing two hooks counts as installed only when both are set: with objectIncRef alone,
// "script object references" is still reported.
constexpr TServiceSlot kServiceSlots[] = {
    {u"project loader", [](const TServices& s) { return s.projectLoader != nullptr; }},
    {u"audio-bus upgrader", [](const TServices& s) { return s.audioBusUpgrader != nullptr; }},
    {u"Lua object references",
     [](const TServices& s) { return s.scriptHooks.releaseObjectLuaRef && s.scriptHooks.releaseObjectLuaRefs; }},
    {u"script object references",
     [](const TServices& s) { return s.scriptHooks.objectIncRef && s.scriptHooks.objectDecRef; }},
    {u"protected field-change call", [](const TServices& s) { return s.scriptHooks.protectedFieldChanged != nullptr; }},
    {u"clipboard text forms",
     [](const TServices& s) { return s.clipboardText.writer && s.clipboardText.reader; }},
    {u"load-screen target", [](const TServices& s) { return s.loadScreenTarget != nullptr; }},
    {u"container hooks",
     [](const TServices& s) { return s.containerHooks.missing && s.containerHooks.recovered; }},
    {u"game control for actions", [](const TServices& s) { return s.actionShell != nullptr; }},
    {u"game control for the scene", [](const TServices& s) { return s.sceneShell != nullptr; }},
    {u"action starter", [](const TServices& s) { return s.actionStarter != nullptr; }},
    {u"Lua host", [](const TServices& s) { return s.luaHost != nullptr; }},
    {u"sound", [](const TServices& s) { return s.sound != nullptr; }},
    {u"script run time", [](const TServices& s) { return s.scriptRuntime != nullptr; }},
    {u"behaviour natives", [](const TServices& s) { return s.behaviourNatives != nullptr; }},
    {u"script commands", [](const TServices& s) { return s.scriptCommands != nullptr; }},
    {u"3D model cache", [](const TServices& s) { return s.modelCache != nullptr; }},
    {u"developer tools", [](const TServices& s) { return s.developerTools != nullptr; }},
    {u"renderer", [](const TServices& s) { return s.renderer != nullptr; }},
    {u"frame clock", [](const TServices& s) { return s.frameClock != nullptr; }},
    {u"shader sampler pictures", [](const TServices& s) { return s.rendererHooks.newSamplerPicture != nullptr; }},
    {u"shader draw callback", [](const TServices& s) { return s.rendererHooks.shaderDrawCallback != nullptr; }},
    {u"captured pictures", [](const TServices& s) { return s.rendererHooks.fillCapturedPicture != nullptr; }},
    {u"script audio sources", [](const TServices& s) { return s.scriptAudio != nullptr; }},
    {u"game control for the scripts", [](const TServices& s) { return s.scriptShell != nullptr; }},
};

}  // namespace

// Nothing is merged: a field left null in the argument clears the one installed before.
void InstallServices(const TServices& services) { Record() = services; }

const TServices& GetServices() { return Record(); }

// Empty when every test passes; with only sound and renderer null it gives "sound, renderer".
std::u16string DescribeMissingServices(const TServices& services) {
  std::u16string names;
  for (const TServiceSlot& slot : kServiceSlots) {
    if (slot.installed(services)) continue;
    if (!names.empty()) names += u", ";
    names += slot.name;
  }
  return names;
}

// True, with nothing logged, when the record is complete; otherwise one warning lists all the gaps
// and the caller decides whether to go on.
bool LogMissingServices(const char16_t* context) {
  const std::u16string missing = DescribeMissingServices(GetServices());
  if (missing.empty()) return true;
  PEL_LOG_WARNING(u"%s: services not installed: %s", context, missing.c_str());
  return false;
}
