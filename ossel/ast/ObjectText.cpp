/*
 * Builds the reference text from the address alone, asking the records interface for the class and
 * never dereferencing the object here.
 */
#include "ossel/ast/ObjectText.h"

#include "foundation/Format.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/Definitions.h"

std::string ObjectReferenceText(const void* object, const IObjectTypeRecords& records) {
  if (!object) return "{object:null}";
  ObjectTypeFields fields;
  std::u16string name = u"object";
  // The read must come first, as it fills the fields; offset 99 still takes the class name, 100
  // keeps "object".
  if (records.ReadTypeFields(object, fields) && fields.classDef && fields.subObjectOffset < 100) {
    name = FromUtf8(fields.classDef->name);
  }
  // The low 32 bits of the address, as "%x" takes them.
  const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
  // No zero padding: address 0x7f0000001a ends in "1a".
  return ToUtf8(FormatString(u"{%s:%x}", name.c_str(), low));
}
