// TInterfaceList: the run-time interfaces of the running game (one for every
// GameInterfaces link, made by the scene service at game set-up) and, in
// drawing order, the ones displayed now.
//
// Owned by the game control; the list owns the interfaces, the displayed
// list points into it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class THInterface;

// Where an interface stands (InterfaceDisplacement).
enum EInterfaceDisplacement : int32_t {
  eInterfaceDisplacementTop = 0,
  eInterfaceDisplacementBottom = 1,
  eInterfaceDisplacementLeft = 2,
  eInterfaceDisplacementRight = 3,
  eInterfaceDisplacementAbsolute = 4,
  eInterfaceDisplacementRelative = 5,
};

class TInterfaceList {
 public:
  TInterfaceList();
  ~TInterfaceList();
  TInterfaceList(const TInterfaceList&) = delete;
  TInterfaceList& operator=(const TInterfaceList&) = delete;

  std::vector<THInterface*> GetAll() const;
  const std::vector<THInterface*>& GetDisplayed() const { return mDisplayed; }
  void Add(std::unique_ptr<THInterface> interface);
  void Show(THInterface* interface) { mDisplayed.push_back(interface); }
  // The interface of a data object; null when none was made for it.
  THInterface* Find(const TPelObjRef& object) const;
  // `interfaces` become the displayed ones, in that order; every one shown
  // before and not among them is deactivated.
  void Display(const std::vector<THInterface*>& interfaces);
  // The displayed interface of a data object; null when it is not shown.
  THInterface* FindDisplayed(const TPelObjRef& object) const;
  // The first displayed interface that contains the point; null for none.
  THInterface* DisplayedAt(TPoint point) const;
  // The entity of a displayed interface or of one of its buttons and items;
  // -1 when none shows the object.
  int32_t FindEntity(const TPelObjRef& object) const;
  // Hides every interface, then deletes them.
  void Clear();

 private:
  std::vector<std::unique_ptr<THInterface>> mInterfaces;
  std::vector<THInterface*> mDisplayed;
};
