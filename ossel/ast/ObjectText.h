// The text of a script object reference, as the native "ToString" of the
// class "object" gives it: "{object:null}" for null, else "{Name:address}"
// with the class name from the object's run-time type record and the low 32
// bits of the reference in hexadecimal. Scripts compare these texts, so the
// form is fixed.
//
// The type record belongs to the code generation and run time: it fills the
// small interface below, which reads the record an object's virtual table
// points to. The tree layer never touches the object itself.
#pragma once

#include <cstdint>
#include <string>

class ClassDef;

// The two fields of a run-time type record that the text uses.
struct ObjectTypeFields {
  int32_t subObjectOffset = 0;         // below 100: this sub-object's offset in the complete object
  const ClassDef* classDef = nullptr;  // the class the record describes, or none
};

class IObjectTypeRecords {
 public:
  // The fields of the object's type record; false when it has none.
  virtual bool ReadTypeFields(const void* object, ObjectTypeFields& fields) const = 0;

 protected:
  ~IObjectTypeRecords() = default;
};

// UTF-8 text of the reference.
std::string ObjectReferenceText(const void* object, const IObjectTypeRecords& records);
