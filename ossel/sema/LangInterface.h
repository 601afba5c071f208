// LangInterface: what the script editor calls on the language service of the
// text it edits, in slot order. The editor keeps a pointer (null: no
// service) and calls the service on the thread that owns the editor.
#pragma once

#include <cstdint>
#include <string>

class TPellucineObject;

class LangInterface {
 public:
  // The hover text of a byte position of the text (UTF-8); "" for none.
  virtual std::string GetVariableAtPos(int32_t position) = 0;
  // The whole text was replaced: the data of the last analysis is dropped.
  virtual void Reset() = 0;
  // The text changed: a full analysis, colours and marks.
  virtual void OnStyle() = 0;
  virtual void GotoDefinition() = 0;
  virtual void OnMouseUp() = 0;
  // A typed character, after the editor inserted it.
  virtual void OnChar(int32_t character) = 0;
  // The data object whose stored-code field receives the compiled text;
  // null switches storing off.
  virtual void SetTargetObject(TPellucineObject* object) = 0;
  // The caret moved or the text was edited.
  virtual void OnUpdateUI() = 0;

 protected:
  ~LangInterface() = default;
};
