// The empty table of the program that makes the real one: every prediction
// is the runtime's.
#include "ossel/parser/PredictionTable.h"

const TOsselPredictionTable& OsselPredictionTable() {
  static const TOsselPredictionTable table{nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0};
  return table;
}
