// The language service of the script editor over any text: an analysis
// (parse, tree, declaration, resolution, node table, marks, styles and the
// stored code), a hover at every byte of the text, then a second analysis
// of the same text with a line added, which frees the first. It never
// crashes, hangs or leaks, and every style run and mark lies inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "fuzz/FuzzSupport.h"
#include "ossel/sema/OsselLangInterface.h"
#include "tests/support/RecordingEditorHost.h"

namespace {

void CheckInside(const TRecordingEditorHost& editor) {
  const auto size = static_cast<int64_t>(editor.text.size());
  for (const EditorStyleRun& run : editor.runs) {
    if (run.start < 0 || run.end > size + 1 || run.start >= run.end) std::abort();
  }
  for (const EditorIndicator& indicator : editor.indicators) {
    if (indicator.start < 0 || indicator.end > size + 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16 * 1024) return 0;
  static TPellucineGame database;  // made once: the schema takes long to build
  static TPelObjRef block =
      database.CreateObject(eBlockContainers, database.GetGame(), fid::GameBlockContainers, false);
  TRecordingEditorHost editor;
  OsselLangInterface service(&editor);
  service.SetTargetObject(block.Get());
  editor.text = fuzz::Bytes(data, size);
  service.OnStyle();
  CheckInside(editor);
  for (int32_t position = -1; position <= static_cast<int32_t>(size) + 1; ++position) {
    (void)service.GetVariableAtPos(position);
  }
  CheckInside(editor);
  editor.text += "\nclass Added { }";
  service.OnStyle();
  CheckInside(editor);
  return 0;
}
