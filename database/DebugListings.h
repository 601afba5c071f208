// Text listings of scenes, conditions, characters and values for the
// developer console. Each appends its lines to the caller's vector (never
// clearing it) and changes nothing in the database.
#pragma once

#include <string>
#include <vector>

class TPellucine;

void ListAllScenes(std::vector<std::u16string>& lines, TPellucine& database);
// The stored value of every condition, combinations included; nothing is
// evaluated.
void ListAllConditions(std::vector<std::u16string>& lines, TPellucine& database);
void ListAllCharacters(std::vector<std::u16string>& lines, TPellucine& database);
void ListAllValues(std::vector<std::u16string>& lines, TPellucine& database);
