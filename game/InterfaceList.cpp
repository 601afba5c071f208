/*
 * Stores the interfaces and answers lookups by linear search, where the first match in list order
 * wins. Find searches all stored interfaces, while FindDisplayed, DisplayedAt and FindEntity
 * search just the displayed ones. Display and Show keep plain pointers without taking ownership,
 * so what they are given must stay alive while it is shown.
 */
#include "game/InterfaceList.h"

#include <algorithm>

#include "scene/SceneRuntimeService.h"

TInterfaceList::TInterfaceList() = default;

TInterfaceList::~TInterfaceList() = default;

std::vector<THInterface*> TInterfaceList::GetAll() const {
  std::vector<THInterface*> all;
  all.reserve(mInterfaces.size());
  for (const std::unique_ptr<THInterface>& interface : mInterfaces) all.push_back(interface.get());
  return all;
}

void TInterfaceList::Add(std::unique_ptr<THInterface> interface) { mInterfaces.push_back(std::move(interface)); }

THInterface* TInterfaceList::Find(const TPelObjRef& object) const {
  for (const std::unique_ptr<THInterface>& interface : mInterfaces) {
    if (interface->GetInterfaceObject() == object) return interface.get();
  }
  return nullptr;
}

void TInterfaceList::Display(const std::vector<THInterface*>& interfaces) {
  for (THInterface* shown : mDisplayed) {
    // Compared before mDisplayed is overwritten: with A and B shown and B and C requested, A alone
    // is deactivated.
    if (std::find(interfaces.begin(), interfaces.end(), shown) == interfaces.end()) shown->Deactivate();
  }
  mDisplayed = interfaces;
}

THInterface* TInterfaceList::FindDisplayed(const TPelObjRef& object) const {
  for (THInterface* interface : mDisplayed) {
    if (interface->GetInterfaceObject() == object) return interface;
  }
  return nullptr;
}

THInterface* TInterfaceList::DisplayedAt(TPoint point) const {
  for (THInterface* interface : mDisplayed) {
    if (interface->ContainsPoint(point)) return interface;
  }
  return nullptr;
}

int32_t TInterfaceList::FindEntity(const TPelObjRef& object) const {
  for (const THInterface* interface : mDisplayed) {
    if (interface->GetInterfaceObject() == object) return interface->GetEntity();
    const int32_t entity = interface->FindObjectEntity(object);
    // A negative answer means the object is not in this interface, so the search moves on; 0
    // counts as found.
    if (entity >= 0) return entity;
  }
  return -1;
}

void TInterfaceList::Clear() {
  // The plain pointers go first, so mDisplayed never refers to a deleted interface.
  mDisplayed.clear();
  mInterfaces.clear();
}
