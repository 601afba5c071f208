// Reading XML: the attribute value parsers and a parsed document with a
// small node API over a tree of its elements, made by an in-place parse (or
// one that leaves the text unchanged, in pieces on two threads for long
// texts). Attribute and element names can
// be turned into XML name ids with GetXMLNameId.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Attribute value parsers over [begin, end) (the parser's value ranges).
// Exactly "T" or "t" is true; everything else false.
inline bool ParseXMLBool(const char* begin, const char* end) {
  return begin && end - begin == 1 && (*begin == 'T' || *begin == 't');
}
// Leading blanks skipped, the longest number prefix parsed ("." is the
// separator whatever the process locale), 0 without digits; narrowed to float.
float ParseXMLFloat(const char* begin, const char* end);
// atoi's reading: leading blanks, optional sign, decimal digits; 0 without
// digits; the low 32 bits of the (64-bit, saturating) number.
int32_t ParseXMLInt(const char* begin, const char* end);
// UTF-8 decoded into engine text.
std::u16string ParseXMLText(const char* begin, const char* end);
// Decoded and normalised as an engine path ("\" separators).
std::u16string ParseXMLPath(const char* begin, const char* end);

struct TXMLParseError {
  std::string message;  // the parser's text, e.g. "expected <"
  int64_t offset = -1;  // byte offset in the text
};

class TXMLAttribute {
 public:
  TXMLAttribute() = default;
  explicit operator bool() const { return mAttribute != nullptr; }

  std::string_view GetName() const;
  std::string_view GetValue() const;
  // -1 when the name is not registered.
  int32_t GetNameId() const;
  TXMLAttribute Next() const;

  bool AsBool() const;
  int32_t AsInt() const;
  float AsFloat() const;
  std::u16string AsText() const;
  std::u16string AsPath() const;

 private:
  friend class TXMLNode;
  explicit TXMLAttribute(const void* attribute) : mAttribute(attribute) {}
  const void* mAttribute = nullptr;
};

// An attribute with its name's id (-1 when the name is not registered), as
// TXMLNode::GetAttributes lists them.
struct TXMLAttributeEntry {
  int32_t nameId = -1;
  std::string_view name;
  std::string_view value;
};
using TXMLAttributeList = std::vector<TXMLAttributeEntry>;

namespace xml_internal {
// The parse's record of an element, in the document's blocks, followed by
// the records of its attributes; names and values point into the parsed
// text. The name ids are GetXMLNameId's answers when the document was
// parsed (see TXMLDocument::UpdateNameIds). Here so that the node's plainest
// steps are read inline.
struct TElementRecord {
  const char* name;
  const char* value;  // null until the element has text
  TElementRecord* firstChild;
  TElementRecord* nextSibling;
  uint32_t nameSize;
  uint32_t valueSize;
  uint32_t attributeCount;
  int32_t nameId;
};
// Names and values stay below this size; it bounds the attribute count too.
inline constexpr uint32_t kLastAttribute = 0x80000000u;
// The name lies in front of the value: in the text, or in front of the
// value's copy where that was made (the name copied along).
struct TAttributeRecord {
  const char* value;
  uint32_t valueSize;
  int32_t nameId;
  uint32_t nameSize;    // kLastAttribute added on the element's last attribute
  uint32_t nameOffset;  // how far in front of the value the name begins
  const char* Name() const { return value - nameOffset; }
  uint32_t NameSize() const { return nameSize & ~kLastAttribute; }
  bool IsLast() const { return (nameSize & kLastAttribute) != 0; }
};
}  // namespace xml_internal

// An element's attributes in order, with the name ids the parse found, read
// straight from the document (which must outlive the view): an entry is
// made as it is read, nothing is copied ahead.
class TXMLAttributes {
 public:
  class Iterator {
   public:
    explicit Iterator(const xml_internal::TAttributeRecord* at) : mAt(at) {}
    TXMLAttributeEntry operator*() const { return Entry(*mAt); }
    Iterator& operator++() {
      ++mAt;
      return *this;
    }
    bool operator==(const Iterator& other) const { return mAt == other.mAt; }

   private:
    const xml_internal::TAttributeRecord* mAt;
  };

  TXMLAttributes() = default;
  TXMLAttributes(const xml_internal::TAttributeRecord* first, size_t count) : mFirst(first), mCount(count) {}
  size_t size() const { return mCount; }
  bool empty() const { return mCount == 0; }
  TXMLAttributeEntry operator[](size_t i) const { return Entry(mFirst[i]); }
  Iterator begin() const { return Iterator(mFirst); }
  Iterator end() const { return Iterator(mFirst + mCount); }

 private:
  static TXMLAttributeEntry Entry(const xml_internal::TAttributeRecord& a) {
    return TXMLAttributeEntry{a.nameId, {a.Name(), a.NameSize()}, {a.value, a.valueSize}};
  }
  const xml_internal::TAttributeRecord* mFirst = nullptr;
  size_t mCount = 0;
};

// An element of a parsed document; a null node answers empty values.
class TXMLNode {
 public:
  TXMLNode() = default;
  explicit operator bool() const { return mNode != nullptr; }

  std::string_view GetName() const {
    return mNode ? std::string_view(Record()->name, Record()->nameSize) : std::string_view();
  }
  int32_t GetNameId() const;
  // The element's text content (its first text piece).
  std::string_view GetValue() const;

  // Child and sibling elements, optionally only those with the given name
  // (an empty name: any); text pieces are skipped.
  TXMLNode FirstChild() const { return TXMLNode(mNode ? Record()->firstChild : nullptr); }
  TXMLNode NextSibling() const { return TXMLNode(mNode ? Record()->nextSibling : nullptr); }
  TXMLNode FirstChild(std::string_view name) const;
  TXMLNode NextSibling(std::string_view name) const;
  TXMLAttribute FirstAttribute() const;
  TXMLAttribute FindAttribute(std::string_view name) const;
  // Every attribute in order with its name id, into list (which then holds
  // exactly these): one call for the element instead of several per
  // attribute. What the list held before serves as a hint (an attribute
  // whose name is the name at its place takes that entry's id without a
  // lookup), so it must be empty or hold entries of an element of a document
  // that is still alive: the list of the previous element of the same kind
  // saves most lookups.
  void GetAttributes(TXMLAttributeList& list) const;
  // The name id and the attributes as the parse recorded them: the ids are
  // those GetNameId gives while no name has been added to the table since
  // the parse (or since TXMLDocument::UpdateNameIds).
  int32_t ParsedNameId() const { return mNode ? Record()->nameId : -1; }
  TXMLAttributes Attributes() const {
    if (!mNode) return {};
    return TXMLAttributes(reinterpret_cast<const xml_internal::TAttributeRecord*>(Record() + 1),
                          Record()->attributeCount);
  }

 private:
  friend class TXMLDocument;
  explicit TXMLNode(const void* node) : mNode(node) {}
  const xml_internal::TElementRecord* Record() const { return static_cast<const xml_internal::TElementRecord*>(mNode); }
  const void* mNode = nullptr;
};

// A text that passed the check before parsing (no elements nested deeper
// than the parser can take), for TXMLDocument::ParseInPlace. The check can
// run apart from the parse, e.g. on another thread while the caller does
// something else.
class TXMLCheckedText {
 public:
  TXMLCheckedText() = default;

 private:
  friend class TXMLDocument;
  char* mText = nullptr;
  size_t mSize = 0;
};

// A parsed document. It keeps the text it was parsed from: the nodes point
// into it.
class TXMLDocument {
 public:
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // Parses a copy of the text it takes over. Null on a parse error, which is
  // stored in error when given (and not logged: the caller knows the context).
  static std::unique_ptr<TXMLDocument> Parse(std::string text, TXMLParseError* error = nullptr);
  // Parses a NUL-terminated text in place; the text is changed by the parse
  // and must outlive the document.
  static std::unique_ptr<TXMLDocument> ParseInPlace(char* text, TXMLParseError* error = nullptr);
  // The same with the text's length known: text[size] must be 0 (a zero
  // byte before it still ends the text, as for the parser).
  static std::unique_ptr<TXMLDocument> ParseInPlace(char* text, size_t size, TXMLParseError* error = nullptr);
  // The same in two steps: the check (false, with the error, for a text the
  // parse would refuse as nested too deeply), then the parse of the checked
  // text.
  static bool CheckText(char* text, size_t size, TXMLCheckedText& checked, TXMLParseError* error = nullptr);
  static std::unique_ptr<TXMLDocument> ParseInPlace(const TXMLCheckedText& text, TXMLParseError* error = nullptr);
  // The parse alone, without changing the text (text[size] must be 0): the
  // tree ParseInPlace would give, or null where it would find an error, with
  // no detail. The nesting check is not made, so it can run at the same
  // time (it only reads the text too); a caller that needs the error runs
  // the check and ParseInPlace on the unchanged text after. A text of
  // pieceSize bytes or more is parsed in pieces of about pieceSize / 2 bytes
  // or more, by this thread and another (tests pass small sizes; 0 gives
  // the most pieces the parse takes). `checkPassed` (may be null) is set
  // when the parse has given the check's answer too: the parse succeeded
  // and no element or attribute name holds a quote, so CheckText would pass
  // (it reads the same elements then, and the parse itself refuses what is
  // nested too deeply). False says nothing: the check must run.
  static constexpr size_t kParsedInPieces = size_t(1) << 20;
  static std::unique_ptr<TXMLDocument> ParseUnchanged(const char* text, size_t size, size_t pieceSize = kParsedInPieces,
                                                      bool* checkPassed = nullptr);

  // The first top-level element (optionally by name).
  TXMLNode FirstChild(std::string_view name = {}) const;
  // Looks the names up again where names were added to the XML name table
  // after the parse, so that the parsed ids are the table's.
  void UpdateNameIds();

 private:
  struct Impl;
  explicit TXMLDocument(std::unique_ptr<Impl> impl);
  static std::unique_ptr<TXMLDocument> Run(std::unique_ptr<Impl> impl, char* text, size_t size, TXMLParseError* error);
  std::unique_ptr<Impl> mImpl;
};

// Reads and parses a whole file (a UTF-8 path; engine "\" separators are
// accepted). Null when the file cannot be read or does not parse; both are
// logged, and a parse error is also stored in error when given.
std::unique_ptr<TXMLDocument> LoadXMLDocument(const std::string& path, TXMLParseError* error = nullptr);
