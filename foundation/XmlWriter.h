// The XML form of the project-file writer: the document text is built as
// UTF-8 in one memory buffer. Conventions of every document the engine
// writes: the declaration line, tab indentation, attributes on the start
// tag's line each after one space, CR LF line ends, and escaped text.
// TXMLStringWriter keeps the document in memory (compressed and enciphered
// on Finish when the flags say so); TXMLFileWriter streams it to a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/MemoryBuffer.h"
#include "foundation/ProjectFileWriter.h"

class wxFile;

class TXMLWriter : public TProjectFileWriter {
 public:
  // Deeper elements are written with this many tabs.
  static constexpr int32_t kMaxIndent = 9;

  TXMLWriter();
  ~TXMLWriter() override;

  void BeginElement(int32_t id) override;
  void BeginBlock(int32_t id) override;
  void WriteValueAttribute(int32_t id, const TXMLValue& value) override;
  void WriteBoolAttribute(int32_t id, bool value) override;
  // Six decimals, "." as separator.
  void WriteFloatAttribute(int32_t id, float value) override;
  void WriteIntAttribute(int32_t id, int32_t value) override;
  void WriteStringAttribute(int32_t id, const TCompactString& text) override;
  void EndStartTag(bool hasChildren) override;
  void EndElement(int32_t id) override;
  void WriteBoolList(int32_t id, const uint32_t* words, uint64_t bitCount) override;
  void WriteTextLanguageList(int32_t id, const std::vector<TXMLTextLanguageItem>& entries) override;
  void WriteFloatList(int32_t id, const std::vector<float>& values) override;
  void WriteIntList(int32_t id, const std::vector<int32_t>& values) override;
  void WritePointList(int32_t id, const std::vector<TPoint>& points) override;
  void WritePathList(int32_t id, const std::vector<TCompactString>& paths) override;
  void WriteSpriteList(int32_t id, const std::vector<TSprite>& sprites) override;
  void WriteRectList(int32_t id, const std::vector<TRect>& rects) override;
  void WriteSprite(int32_t id, const TSprite& sprite) override;
  // top/left/bottom/right with inclusive far edges.
  void WriteRect(int32_t id, const TRect& rect) override;
  void WritePoint(int32_t id, const TPoint& point) override;
  void WriteWideAttribute(int32_t id, std::u16string_view text) override;

  // Indentation, "<" and the name.
  virtual void OpenTag(std::string_view utf8Name);

  void WriteDeclaration();
  void BeginBlockNamed(std::string_view utf8Name);
  void EndElementNamed(std::string_view utf8Name);
  // Closes a start tag with text content on one line: ">text</name>".
  void WriteTextContent(int32_t id, std::u16string_view text);
  void WriteTextContent(std::u16string_view name, std::u16string_view text);
  // Indentation, the text, CR LF.
  void WriteTextLine(std::u16string_view text);
  void WriteNamedAttribute(std::string_view name, std::string_view utf8Value);
  void WriteNamedAttribute(std::string_view name, std::u16string_view value);
  // Values that are negative as int32 are written as "0".
  void WriteUnsignedAttribute(int32_t id, uint32_t value);

  int32_t GetDepth() const { return mDepth; }
  const TMemoryBuffer& GetText() const { return mOutput; }

 protected:
  void AppendIndent();
  void AppendAttributeStart(std::string_view name);
  void AppendEscaped(std::string_view utf8, bool quotes);
  void AppendEscaped(std::u16string_view text, bool quotes);
  void AppendDecimal(int64_t value);
  void CloseTag(std::string_view utf8Name);

  TMemoryBuffer mOutput;
  int32_t mDepth = 0;
};

class TXMLStringWriter : public TXMLWriter, public TBufferedProjectFileWriter {
 public:
  TXMLStringWriter() = default;

  // Compresses (kFlagCompress) and then enciphers (kFlagEncipher) the text
  // with the password; false when compression fails (the text then stays
  // uncompressed) or when memory ran out while the text was built.
  bool Finish() override;

  TMemoryBuffer& GetOutput() override { return mOutput; }
  const TMemoryBuffer& GetOutput() const override { return mOutput; }
  const std::u16string& GetOutputPath() const override { return mFileName; }
};

class TXMLFileWriter : public TXMLWriter {
 public:
  // Collected text beyond this is written out at the next start tag.
  static constexpr uint64_t kFlushThreshold = 0x200000;

  // Opens the file for writing; a failure shows in IsOpened and Finish.
  explicit TXMLFileWriter(const std::u16string& path);
  ~TXMLFileWriter() override;

  bool IsOpened() const;
  // Writes the rest (enciphered when flagged; the compress flag is not used)
  // and closes the file. False when the file could not be opened, any write
  // fell short or the final flush failed: a full disk is not a saved file.
  bool Finish() override;

  void OpenTag(std::string_view utf8Name) override;
  void OpenTagW(std::u16string_view name);

 private:
  void WritePending();

  std::unique_ptr<wxFile> mFile;
  uint64_t mCipherCounter = 0;
  bool mWriteFailed = false;
  bool mFinished = false;
};
