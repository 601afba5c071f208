// Labels of dialog parts: their numbering inside the enclosing dialogs and
// the start of their text.
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/Format.h"

namespace {

// Owner chains are trees; the bound only keeps broken data from looping.
constexpr int kMaxDialogDepth = 1000;

bool IsDialogTable(const TPelObjRef& object) {
  if (object.IsEmpty()) return false;
  const int32_t table = object.GetIdLink().tableIndex;
  return table == eDialogs || table == eDialogParts;
}

}  // namespace

// Walks from the part up to the outermost dialog and inserts each number at the front. For the
// third part of a dialog that belongs to the second part of another dialog, "3." comes first, then
// "2." in front of it, giving "2.3. text".
std::u16string GetDialogPartLabel(const TPelObjRef& dialogPart) {
  std::u16string label;
  TPelObjRef current = dialogPart;
  TPelObjRef ancestor = dialogPart.GetParent();
  for (int depth = 0; depth < kMaxDialogDepth && IsDialogTable(ancestor); ++depth) {
    if (ancestor.GetIdLink().tableIndex == eDialogParts) {
      // A part adds no number itself. It becomes the object to look for in the next dialog up,
      // whose list holds this part and not the ones nested below it.
      current = ancestor;
    } else {
      TPellucineObjectList parts;
      ancestor.GetLinks(fid::DialogDialogParts, true, parts);
      for (size_t i = 0; i < parts.Size(); ++i) {
        // When the dialog's list does not hold the part, that level simply gets no number.
        if (parts.At(i)->GetIdLink().IsEqual(current.GetIdLink())) {
          label.insert(0, FormatString(u"%d.", static_cast<int32_t>(i + 1)));
          break;
        }
      }
    }
    ancestor = ancestor.GetParent();
  }
  label += u' ';

  const TPelObjRef text = dialogPart.GetLinkedObject(fid::DialogPartText);
  if (!text.IsEmpty() && text.GetIdLink().tableIndex == eTexts) {
    std::u16string shown = GetTextInCurrentLanguage(text.Get());
    if (shown.size() > kDialogLabelTextLimit) {
      // A text of 81 characters becomes 77 plus three dots, so a cut text is exactly 80 long and
      // never exceeds the limit.
      shown.resize(kDialogLabelCutLength);
      shown += u"...";
    }
    label += shown;
  }
  return label;
}
