// TPellucineGame: the game database. The database root with the Game table
// and the 44 tables of a game registered, the field-name dictionary in the
// XML name table, and the schema built for the current data version 199.
// The game control owns one for the whole run; the savegame code builds
// short-lived ones to read a slot's data.
#pragma once

#include <cstdint>

#include "database/Pellucine.h"

class TPellucineGame : public TPellucine {
 public:
  // A complete empty game: one Game object (id 1) with the Game defaults,
  // the schema of 199, not modified, no file name.
  TPellucineGame();
  ~TPellucineGame() override;

  // Makes every type group and the field map describe the given data version
  // together with the current one. Nothing happens when the schema is
  // already built for that version.
  void BuildSchema(int32_t dataVersion) override;
  // Consistency pass over outfit animations and the animations of inventory
  // items: walk, talk and standing animations are renumbered by direction,
  // and an item's animation carries the item's name. Always true.
  bool FixUpAfterLoad() override;
  // Resets the database to an empty game and gives the Game object its
  // defaults. True.
  bool InitEmptyGame();
};
