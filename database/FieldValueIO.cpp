// The project-file forms of field values: attributes for the plain kinds,
// elements for everything else, and the reading of attribute text.
#include <string>
#include <vector>

#include "database/FieldValue.h"
#include "foundation/XmlNames.h"
#include "foundation/PathText.h"
#include "foundation/ProjectFileWriter.h"
#include "foundation/WideString.h"
#include "foundation/XmlReader.h"

namespace {

template <typename T>
const T& At(const void* slot) {
  return *static_cast<const T*>(slot);
}

// Adds to a start tag the caller has opened with BeginElement and must still end. The value's
// field id is not written. An any-value made by TLinkValue::Any() gives id -1 and table -1, just
// as an empty link does, so only the LinkAny attribute tells the two apart.
void WriteLinkAttributes(TProjectFileWriter& writer, const TLinkValue& v) {
  writer.WriteBoolAttribute(eXMLName_parentLink, v.IsChild());
  writer.WriteIntAttribute(eXMLName_id, v.link.objectId);
  writer.WriteIntAttribute(eXMLName_tableId, v.link.tableIndex);
  writer.WriteBoolAttribute(eXMLName_LinkAny, v.IsAny());
}

}  // namespace

void WriteFieldAttribute(TProjectFileWriter& writer, int32_t kind, int32_t fieldId, const void* slot) {
  if (!slot) return;
  switch (kind) {
    case eFieldBool: writer.WriteBoolAttribute(fieldId, At<bool>(slot)); break;
    case eFieldInt: writer.WriteIntAttribute(fieldId, At<int32_t>(slot)); break;
    case eFieldFloat: writer.WriteFloatAttribute(fieldId, At<float>(slot)); break;
    // Both kinds hold a TCompactString, so one call serves; paths get their slashes converted on
    // reading, not here.
    case eFieldString:
    case eFieldPath: writer.WriteStringAttribute(fieldId, At<TCompactString>(slot)); break;
    default: break;
  }
}

bool WriteFieldElement(TProjectFileWriter& writer, int32_t kind, int32_t fieldId, const void* slot) {
  if (!slot) return true;
  switch (kind) {
    case eFieldRectList: writer.WriteRectList(fieldId, At<TRectList>(slot)); break;
    case eFieldSpriteList: writer.WriteSpriteList(fieldId, At<TSpriteList>(slot)); break;
    case eFieldPointList: writer.WritePointList(fieldId, At<TPointList>(slot)); break;
    // Both lists are a TStringList and share one element form.
    case eFieldStringList:
    case eFieldPathList: writer.WritePathList(fieldId, At<TStringList>(slot)); break;
    case eFieldIntList: writer.WriteIntList(fieldId, At<TIntList>(slot)); break;
    case eFieldFloatList: writer.WriteFloatList(fieldId, At<TFloatList>(slot)); break;
    case eFieldPoint: writer.WritePoint(fieldId, At<TPoint>(slot)); break;
    case eFieldRect: writer.WriteRect(fieldId, At<TRect>(slot)); break;
    case eFieldSprite: writer.WriteSprite(fieldId, At<TSprite>(slot)); break;
    case eFieldLink:
      // The attributes must come between BeginElement and EndStartTag.
      writer.BeginElement(fieldId);
      WriteLinkAttributes(writer, At<TLinkValue>(slot));
      writer.EndStartTag(false);
      break;
    case eFieldLinkList:
      // An empty list still writes its block, with no Link elements inside.
      writer.BeginBlock(fieldId);
      for (const TLinkValue& v : At<TLinkList>(slot)) {
        writer.BeginElement(eXMLName_Link);
        WriteLinkAttributes(writer, v);
        writer.EndStartTag(false);
      }
      writer.EndElement(fieldId);
      break;
    case eFieldTextLanguageList: {
      const TTextLanguageList& entries = At<TTextLanguageList>(slot);
      // The items only point at the entries' strings, so the list must stay unchanged until the
      // write returns.
      std::vector<TXMLTextLanguageItem> items;
      items.reserve(entries.size());
      for (const TextLanguageEntry& e : entries) items.push_back({&e.text, &e.speechPath, e.languageId});
      writer.WriteTextLanguageList(fieldId, items);
      break;
    }
    case eFieldBoolList: {
      const TBoolList& bits = At<TBoolList>(slot);
      // The bit count goes along because the last word may be partly used: 40 bits take two words,
      // with 8 bits used in the second.
      writer.WriteBoolList(fieldId, bits.GetWords().data(), bits.GetBitCount());
      break;
    }
    default: break;
  }
  return true;
}

void ReadFieldAttribute(const char* begin, const char* end, int32_t kind, void* slot) {
  // Without this return the accessors would log and the parsed value would land in a shared
  // fall-back.
  if (!slot) return;
  // A null begin or a reversed range becomes an empty one; otherwise end - begin could turn into a
  // huge size_t below.
  if (!begin || end < begin) end = begin;
  switch (kind) {
    case eFieldBool: AsBoolValue(slot) = ParseXMLBool(begin, end); break;
    case eFieldInt: {
      // The parser's ranges are not terminated.
      const std::string text(begin, static_cast<size_t>(end - begin));
      AsIntValue(slot) = ParseDecimalInt(text.c_str());
      break;
    }
    case eFieldString: AsStringValue(slot).SetRange(begin, end); break;
    case eFieldPath: {
      const std::string text = ForwardSlashedCopy(begin, end);
      AsPathValue(slot).SetRange(text.data(), text.data() + text.size());
      break;
    }
    case eFieldFloat: AsFloatValue(slot) = ParseXMLFloat(begin, end); break;
    // Kinds stored as elements leave the slot untouched.
    default: break;
  }
}
