// The writer interface through which data objects write themselves into a
// project document, savegame or clipboard text. The XML writers implement it
// here; the storage layer adds a binary implementation. The interface is
// kept free of the file classes (which live above the object database): it
// carries only what the object writers ask of a file — its path, password,
// output flags, the savegame flag and the data version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TCompactString;
class TMemoryBuffer;
class TSprite;
struct TPoint;
struct TRect;

// A typed attribute value.
class TXMLValue {
 public:
  enum Kind : int32_t { eNone = 0, eInt = 1, eString = 2, eBool = 3, eFloat = 4, eText = 5 };

  TXMLValue() = default;
  static TXMLValue FromInt(int32_t value);
  static TXMLValue FromString(std::u16string value);
  static TXMLValue FromBool(bool value);
  static TXMLValue FromFloat(float value);
  static TXMLValue FromText(std::u16string value);
  // A text holding path relative to base's directory (path unchanged when
  // either is empty or path does not lie under base's directory).
  static TXMLValue FromRelativePath(std::u16string_view path, std::u16string_view base);

  int32_t GetKind() const { return mKind; }
  int32_t GetInt() const { return mInt; }
  bool GetBool() const { return mBool; }
  float GetFloat() const { return mFloat; }
  const std::u16string& GetString() const { return mString; }
  const std::u16string& GetTextValue() const { return mText; }

  // The attribute text: escaped strings and texts, "T"/"F", decimal numbers
  // ("." as separator whatever the process locale).
  std::u16string ToText() const;

 private:
  int32_t mInt = 0;
  std::u16string mString;
  bool mBool = false;
  float mFloat = 0;
  std::u16string mText;
  int32_t mKind = eNone;
};

// One entry of a text-language list as the writers see it; the object
// database owns the entries and hands views of them.
struct TXMLTextLanguageItem {
  const TCompactString* text = nullptr;
  const TCompactString* speechPath = nullptr;
  int32_t languageId = -1;
};

class TProjectFileWriter {
 public:
  // Bits of the flags word.
  enum : int32_t {
    kFlagCompress = 0x01,  // the string writer compresses its text on Finish
    kFlagEncipher = 0x02,  // the text goes through the password cipher
    kFlagPictureHeaders = 0x08,
  };

  TProjectFileWriter() = default;
  TProjectFileWriter(const TProjectFileWriter&) = delete;
  TProjectFileWriter& operator=(const TProjectFileWriter&) = delete;
  virtual ~TProjectFileWriter() = default;

  // Completes the document; false when the output could not be produced or
  // stored.
  virtual bool Finish() = 0;
  // Element names and attribute names are XML name ids (field ids included).
  virtual void BeginElement(int32_t id) = 0;
  // BeginElement and EndStartTag(true).
  virtual void BeginBlock(int32_t id) = 0;
  virtual void WriteValueAttribute(int32_t id, const TXMLValue& value) = 0;
  virtual void WriteBoolAttribute(int32_t id, bool value) = 0;
  virtual void WriteFloatAttribute(int32_t id, float value) = 0;
  virtual void WriteIntAttribute(int32_t id, int32_t value) = 0;
  virtual void WriteStringAttribute(int32_t id, const TCompactString& text) = 0;
  // hasChildren: the element stays open; otherwise it is closed as empty.
  virtual void EndStartTag(bool hasChildren) = 0;
  virtual void EndElement(int32_t id) = 0;
  // Packed bits: bit i is bit (i mod 32) of words[i / 32].
  virtual void WriteBoolList(int32_t id, const uint32_t* words, uint64_t bitCount) = 0;
  virtual void WriteTextLanguageList(int32_t id, const std::vector<TXMLTextLanguageItem>& entries) = 0;
  virtual void WriteFloatList(int32_t id, const std::vector<float>& values) = 0;
  virtual void WriteIntList(int32_t id, const std::vector<int32_t>& values) = 0;
  virtual void WritePointList(int32_t id, const std::vector<TPoint>& points) = 0;
  // Also used for string lists.
  virtual void WritePathList(int32_t id, const std::vector<TCompactString>& paths) = 0;
  virtual void WriteSpriteList(int32_t id, const std::vector<TSprite>& sprites) = 0;
  virtual void WriteRectList(int32_t id, const std::vector<TRect>& rects) = 0;
  virtual void WriteSprite(int32_t id, const TSprite& sprite) = 0;
  virtual void WriteRect(int32_t id, const TRect& rect) = 0;
  virtual void WritePoint(int32_t id, const TPoint& point) = 0;
  virtual void WriteWideAttribute(int32_t id, std::u16string_view text) = 0;

  // Whether the data written is savegame data rather than project data.
  virtual bool IsSavegame() const { return mSavegame; }
  // True when first <= the data version and (version < end or end == -1).
  virtual bool IsVersionInRange(int32_t first, int32_t end) const {
    return first <= mDataVersion && (mDataVersion < end || end == -1);
  }

  void SetSavegame(bool savegame) { mSavegame = savegame; }
  int32_t GetDataVersion() const { return mDataVersion; }
  void SetDataVersion(int32_t version) { mDataVersion = version; }
  int32_t GetFlags() const { return mFlags; }
  void SetFlags(int32_t flags) { mFlags = flags; }
  const std::u16string& GetFileName() const { return mFileName; }
  void SetFileName(std::u16string path) { mFileName = std::move(path); }
  // The key text of the password cipher when kFlagEncipher is set.
  const std::u16string& GetPassword() const { return mPassword; }
  void SetPassword(std::u16string password) { mPassword = std::move(password); }

 protected:
  std::u16string mFileName;
  std::u16string mPassword;
  int32_t mFlags = 0;
  bool mSavegame = false;
  int32_t mDataVersion = -1;
};

// A writer whose output stays in memory.
class TBufferedProjectFileWriter {
 public:
  virtual ~TBufferedProjectFileWriter() = default;
  virtual TMemoryBuffer& GetOutput() = 0;
  virtual const TMemoryBuffer& GetOutput() const = 0;
  virtual const std::u16string& GetOutputPath() const = 0;
};
