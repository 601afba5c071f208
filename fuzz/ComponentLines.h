// The component inputs of the fuzz targets: each line is a component, its
// type (decimal digits, other characters skipped, kept below 10,000), a tab
// and its data text; a line without a tab is skipped. Each becomes a
// component of `owner` over the given links.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"

namespace fuzz {

inline void AddComponentLines(TPellucineGame& game, const TPelObjRef& owner, const TPellucineObjectList& links,
                              std::string_view input) {
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    int32_t type = 0;
    for (char c : line.substr(0, tab)) {
      if (c >= '0' && c <= '9' && type < 1000) type = type * 10 + (c - '0');
    }
    TPelObjRef component = game.CreateObject(eComponents, owner, fid::ObjectComponents, false);
    component.SetInt(fid::ComponentType, type, ENotifyMode::Never);
    component.SetString(fid::ComponentData, FromUtf8(std::string(line.substr(tab + 1))), ENotifyMode::Never);
    component.SetLinks(fid::ComponentLinks, links, false);
  }
}

}  // namespace fuzz
