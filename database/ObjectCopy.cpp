// Whole-object operations of a data object: copying another object's values,
// resetting to defaults, listing differences and writing the object.
#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/ProjectFileWriter.h"
#include "foundation/XmlNames.h"

namespace {

bool InFilter(const std::vector<int32_t>* filter, int32_t fieldId) {
  return !filter || std::find(filter->begin(), filter->end(), fieldId) != filter->end();
}

// The other object's descriptor of the same field. Objects of one table in
// one database share their group; an object of another database (a paste or
// a merge) has its own group of the same schema, reached by field id.
const TFieldDescriptor* MatchingDescriptor(const TPellucineObject& other, const TFieldDescriptor& d) {
  const TTypeGroup* group = other.GetTypeGroup();
  if (!group) return nullptr;
  const TFieldDescriptor* match = group->FindField(d.GetId());
  return match && match->GetKind() == d.GetKind() ? match : nullptr;
}

const void* SlotOf(const TPellucineObject& object, const TFieldDescriptor& d,
                   const TTypeGroup* sameGroup) {
  if (object.GetTypeGroup() == sameGroup) return object.GetFieldAddress(d);
  const TFieldDescriptor* match = MatchingDescriptor(object, d);
  return match ? object.GetFieldAddress(*match) : nullptr;
}

}  // namespace

void TPellucineObject::CopyFields(const TPellucineObject& source, bool force,
                                  const std::vector<int32_t>* filter) {
  mName = source.mName;
  if (mTypeGroup) {
    TPellucine* database = mDatabase;
    const bool remap = database && database->IsMergeRemapping();
    auto mapped = [&](const TLink& link) {
      if (!remap) return link;
      const TLink m = database->MapCopiedLink(link);
      return m.IsEmpty() ? link : m;
    };
    for (const auto& descriptor : mTypeGroup->GetFields()) {
      const TFieldDescriptor& d = *descriptor;
      if (!InFilter(filter, d.GetId())) continue;
      void* slot = GetFieldAddress(d);
      const void* from = SlotOf(source, d, mTypeGroup);
      if (!slot || !from) continue;
      const int32_t kind = d.GetKind();
      if (kind == eFieldLink) {
        TLinkValue k = *static_cast<const TLinkValue*>(from);
        if (!force && k.IsChild()) continue;
        k.link = mapped(k.link);
        TLinkValue& current = AsLinkValue(slot);
        if (database) {
          if (!current.link.IsEmpty() && !current.IsChild())
            database->RemoveLink(mIdLink, current.link, current.fieldId);
          if (!k.link.IsEmpty() && !k.IsChild()) database->AddLink(mIdLink, k.link, d.GetId(), true);
        }
        current = k;
      } else if (kind == eFieldLinkList) {
        TLinkList w = *static_cast<const TLinkList*>(from);
        if (!force && !w.empty() && w.front().IsChild()) continue;
        for (TLinkValue& e : w) e.link = mapped(e.link);
        TLinkList& current = AsLinkListValue(slot);
        if (database) {
          if (!current.empty() && !current.front().IsChild())
            for (const TLinkValue& e : current) database->RemoveLink(mIdLink, e.link, e.fieldId);
          if (!w.empty() && !w.front().IsChild())
            for (const TLinkValue& e : w) database->AddLink(mIdLink, e.link, d.GetId(), true);
        }
        current = std::move(w);
      } else {
        CopyFieldValue(kind, slot, from);
      }
    }
  }
  if (mDatabase) mDatabase->SetModified(true);
  MarkModified();
}

void TPellucineObject::CopyFromObject(const TPellucineObject* source, bool withName,
                                      const std::vector<int32_t>* filter) {
  if (!source || IsEmpty() || source->IsEmpty()) return;
  const TCompactString kept = mName;
  CopyFields(*source, false, filter);
  mName = kept;
  // SetName moves the object in its table's name index and marks the
  // database modified; it does nothing when the names are equal.
  if (withName) SetName(source->mName);
}

void TPellucineObject::ResetFields() {
  mName = GetDefaultName();
  if (mTypeGroup)
    for (const TFieldDescriptor* d : mTypeGroup->GetStoredFields())
      ResetFieldValue(d->GetKind(), GetFieldAddress(*d));
  // Detaching keeps each handler's own list of watched objects in step and
  // releases script references, as the destructor does.
  while (!mHandlers.empty()) DetachScriptObject(mHandlers.front().handler);
}

bool TPellucineObject::CompareWith(const TPellucineObject& other, TFieldDifferenceList& differences) const {
  if (!TCompactString::Equals(mName, other.mName))
    differences.push_back({-1, mName.ToWString(), other.mName.ToWString()});
  if (!mTypeGroup) return true;
  for (const TFieldDescriptor* d : mTypeGroup->GetStoredFields()) {
    const void* a = GetFieldAddress(*d);
    const void* b = SlotOf(other, *d, mTypeGroup);
    if (!a || !b) continue;
    const int32_t kind = d->GetKind();
    // Owned children are compared as objects of their own tables.
    if (kind == eFieldLink) {
      if (static_cast<const TLinkValue*>(a)->IsChild() || static_cast<const TLinkValue*>(b)->IsChild())
        continue;
    } else if (kind == eFieldLinkList) {
      const TLinkList& mine = *static_cast<const TLinkList*>(a);
      const TLinkList& theirs = *static_cast<const TLinkList*>(b);
      const TLinkList& probe = mine.empty() ? theirs : mine;
      if (!probe.empty() && probe.front().IsChild()) continue;
    }
    if (FieldValuesDiffer(kind, a, b))
      differences.push_back({d->GetId(), FieldValueToText(kind, a, mDatabase),
                             FieldValueToText(kind, b, other.mDatabase)});
  }
  return true;
}

bool TPellucineObject::WriteObject(TProjectFileWriter& writer) const {
  if (!mTypeGroup) return true;
  const int32_t element = static_cast<int32_t>(mTypeGroup->GetObjectElementId());
  writer.BeginElement(element);
  writer.WriteStringAttribute(eXMLName_name, mName);
  writer.WriteIntAttribute(eXMLName_id, mIdLink.objectId);
  writer.WriteIntAttribute(eXMLName_order, mOrder);
  writer.WriteIntAttribute(eXMLName_lastModified, GetLastModified());
  const auto& stored = mTypeGroup->GetStoredFields();
  for (const TFieldDescriptor* d : stored)
    WriteFieldAttribute(writer, d->GetKind(), d->GetId(), GetFieldAddress(*d));
  writer.EndStartTag(true);
  for (const TFieldDescriptor* d : stored)
    WriteFieldElement(writer, d->GetKind(), d->GetId(), GetFieldAddress(*d));
  writer.EndElement(element);
  return true;
}

std::u16string TPellucineObject::GetDescriptionText() {
  std::u16string text;
  if (IsEmpty()) return text;
  if (!mTypeGroup || !mTypeGroup->GetDescription(this, text)) text = mName.ToWString();
  return text;
}

// Kept apart from the typed setters' file, where the generic value store
// would be inlined into it for every kind.
void TPellucineObject::SetStateValueBySetter(const TStateValue& v) {
  constexpr ENotifyMode kNever = ENotifyMode::Never;
  switch (v.kind) {
    case eFieldBool: SetBool(v.fieldId, v.x != 0, kNever); break;
    case eFieldInt: SetInt(v.fieldId, v.x, kNever); break;
    case eFieldFloat: SetFloat(v.fieldId, std::bit_cast<float>(v.x), kNever); break;
    case eFieldPoint: SetPoint(v.fieldId, TPoint{v.x, v.y}, kNever); break;
    default: break;
  }
}
