// Components of a scene object as the tests arrange them: a Components
// object in the owner's ObjectComponents, its type, its configuration text
// and its links.
#pragma once

#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"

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
