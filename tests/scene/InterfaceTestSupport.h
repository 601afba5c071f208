// The fixture of the interface, button, item and behaviour tests: the test
// world's "Inventory" interface (commands "Look" and "Use", a slot, the
// scroll buttons) shown, the recording seams, a fresh registry, the record
// callbacks and a fade clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "foundation/ProcessWide.h"
#include "scene/interface/Button.h"
#include "scene/interface/Interface.h"
#include "scene/interface/Item.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/scene/ObjectTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace interface_test {

class TManualClock final : public TInterfaceClock {
 public:
  int64_t NowMs() const override { return now; }
  int64_t now = 1000;
};

// A square's outline at (x, y).
inline TPointList Square(int32_t x, int32_t y, int32_t size) {
  return {TPoint(x, y), TPoint(x + size, y), TPoint(x + size, y + size), TPoint(x, y + size)};
}

// A picture file of one colour (RGB), written beside the test binary; its
// path. Test processes run side by side and write the same files: each
// writes its own copy and renames it into place, so no test reads a file
// another one is still writing.
inline std::string PictureFile(const std::string& name, int32_t width, int32_t height, uint8_t r, uint8_t g,
                               uint8_t b) {
  const std::filesystem::path folder = std::filesystem::path(PEL_TEST_BINARY_DIR) / "interface_pictures";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / name).string();
  const std::string own = path + "." + std::to_string(getpid()) + ".tmp";
  std::vector<uint8_t> pixels;
  for (int32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
  EXPECT_TRUE(reference_image::WritePng(own, pixels, width, height, 3));
  std::filesystem::rename(own, path);
  return path;
}

inline TSprite PictureSprite(const std::string& path) {
  TSprite sprite;
  sprite.SetPath(TCompactString(path.c_str()));
  return sprite;
}

class TInterfaceFixture : public ::testing::Test, public animation_test::TAnimationFixtureParts {
 protected:
  TInterfaceFixture() {
    InstallRecordCallbacks(registry);
    world.inventory.SetBool(fid::InterfaceVisible, true, ENotifyMode::Never);
    for (const TPelObjRef& item : world.items) GiveStartState(item);
    GiveStartState(world.inventory);
    world.inventory.SetSprite(fid::InterfaceSprite, PictureSprite(PictureFile("bar.png", 640, 80, 40, 40, 40)),
                              ENotifyMode::Never);
    for (const TPelObjRef& button : Buttons()) GiveStartState(button);
  }

  std::vector<TPelObjRef> Buttons() const {
    return {world.lookButton, world.useButton, world.slotButton, world.scrollUpButton, world.scrollDownButton};
  }
  // A new button of the inventory, last in its list.
  TPelObjRef AddButton(const std::u16string& name, int32_t kind) {
    TPelObjRef b = world.Game().CreateObject(eButtons, world.inventory, fid::InterfaceButtons, false);
    b.SetName(name);
    b.SetInt(fid::ButtonType, kind, ENotifyMode::Never);
    GiveStartState(b);
    return b;
  }
  // A new item of the game, with a 40 x 40 picture.
  TPelObjRef AddItem(const std::u16string& name) {
    TPelObjRef item = world.Game().CreateObject(eObjects, world.gameObject, fid::GameItems, false);
    item.SetName(name);
    TSprite sprite;
    sprite.SetPath(TCompactString("pelpath:items/item.png"));
    sprite.SetSize(40, 40);
    TPelObjRef picture = world.Game().CreateObject(eSprites, TPelObjRef(), -1, false);
    picture.SetSprite(fid::SpriteSprite, sprite, ENotifyMode::Never);
    item.SetLink(fid::ObjectSprite, picture, false);
    GiveStartState(item);
    return item;
  }
  // The value object whose ValueInt 1 makes the button active.
  TPelObjRef BindToValue(TPelObjRef button, TPelObjRef value = TPelObjRef()) {
    if (value.IsEmpty()) {
      value = world.Game().CreateObject(eValues, TPelObjRef(), -1, false);
      value.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
    }
    button.SetLink(fid::ButtonValue, value, false);
    button.SetInt(fid::ButtonValueInt, 1, ENotifyMode::Never);
    button.SetInt(fid::ButtonValueOperator, 0, ENotifyMode::Never);
    return value;
  }
  static TPellucineObjectList List(const std::vector<TPelObjRef>& objects) {
    TPellucineObjectList list;
    for (const TPelObjRef& object : objects) list.Add(object.Get());
    return list;
  }
  std::unique_ptr<TGInterface> Build() { return std::make_unique<TGInterface>(world.inventory); }
  // What the game control's layout does: the position and the entity's
  // translation.
  void Place(TGInterface& interface, TPoint position) {
    interface.SetPosition(position);
    RTransform& transform = registry.Get<RTransform>(interface.entity);
    transform.matrix = TMatrix3::Translation(float(position.x), float(position.y));
    transform.inverse = TMatrix3::Translation(-float(position.x), -float(position.y));
    UpdateScene(0, TPoint(0, 0));
  }
  TButton* ButtonOf(const TGInterface& interface, const TPelObjRef& object) { return interface.FindButton(object); }
  int32_t CountCalls(const std::string& call) const {
    int32_t count = 0;
    for (const std::string& c : seams.log.Calls()) count += c == call;
    return count;
  }

  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  TManualClock* clock = new TManualClock;
  TProcessWideScope<TInterfaceClock> clockScope{std::unique_ptr<TInterfaceClock>(clock)};
};

}  // namespace interface_test
