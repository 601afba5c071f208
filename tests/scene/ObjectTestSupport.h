// Scene objects as the tests arrange them: the state a loaded game gives an
// object, and its components (a Components object in the owner's
// ObjectComponents with its type, configuration text and links).
#pragma once

#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"

inline TPelObjRef AddObjectComponent(const TPelObjRef& owner, int32_t type, const std::u16string& data,
                                     const std::vector<TPelObjRef>& links = {}) {
  TPelObjRef component = owner.GetDatabase()->CreateObject(eComponents, owner, fid::ObjectComponents, false);
  component.SetInt(fid::ComponentType, type, ENotifyMode::Never);
  component.SetString(fid::ComponentData, data, ENotifyMode::Never);
  TPellucineObjectList list;
  for (const TPelObjRef& link : links) list.Add(link.Get());
  component.SetLinks(fid::ComponentLinks, list, false);
  return component;
}

// The state fields at the values a loaded game starts them with (the
// table's state callback, which objects made silently do not get):
// visibility 100, scale 1, rotation centre (-1, -1) and the like.
inline void GiveStartState(const TPelObjRef& object) {
  if (TPellucineObject* raw = object.Get()) raw->GetTypeGroup()->RunStateCallback(raw);
}
