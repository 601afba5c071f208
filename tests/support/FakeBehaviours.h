// A fake Ossel run time for the behaviour tests: every script object is one
// TFakeBehaviour, which records the operations it receives by name, counts
// its script references and can trap in Awake or override Render. Header
// only; used by tests/scene and tests/app.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/services/ScriptRuntimeService.h"

struct TFakeBehaviour {
  std::string name;
  bool trapsInAwake = false;
  bool overridesRender = false;
  std::vector<std::string> calls;
  int32_t references = 1;  // made with one
  // Run after a call was recorded (the behaviour's own work).
  std::function<void(EBehaviourCall)> onCall;
};

inline const char* BehaviourCallName(EBehaviourCall call) {
  switch (call) {
    case EBehaviourCall::kAwake: return "Awake";
    case EBehaviourCall::kOnDestroy: return "OnDestroy";
    case EBehaviourCall::kFixedUpdate: return "FixedUpdate";
    case EBehaviourCall::kRender: return "Render";
    case EBehaviourCall::kMouseEvent: return "MouseEvent";
    case EBehaviourCall::kUpdate: return "Update";
    default: return "other";
  }
}

class TFakeScriptClasses final : public TScriptRuntimeService {
 public:
  static TFakeBehaviour* Of(TScriptObject* object) { return reinterpret_cast<TFakeBehaviour*>(object); }
  static TScriptObject* Object(TFakeBehaviour& behaviour) { return reinterpret_cast<TScriptObject*>(&behaviour); }
  void ObjectIncRef(TScriptObject* object) override { ++Of(object)->references; }
  void ObjectDecRef(TScriptObject* object) override { --Of(object)->references; }
  void CallObject(TScriptObject*) override {}
  // GameBehaviour::Update, recorded as "Update".
  void UpdateBehaviour(TScriptObject* object, int32_t) override { Record(Of(object), EBehaviourCall::kUpdate); }
  bool OverridesMember(TScriptObject* instance, std::string_view baseClass, std::string_view member) override {
    return baseClass == "ButtonBehaviour" && member == "Render" && Of(instance)->overridesRender;
  }
  bool CallBehaviour(TScriptObject* instance, EBehaviourCall call, const TBehaviourArgument&) override {
    TFakeBehaviour* behaviour = Of(instance);
    Record(behaviour, call);
    return !(call == EBehaviourCall::kAwake && behaviour->trapsInAwake);
  }

 private:
  static void Record(TFakeBehaviour* behaviour, EBehaviourCall call) {
    behaviour->calls.push_back(BehaviourCallName(call));
    if (behaviour->onCall) behaviour->onCall(call);
  }
};
