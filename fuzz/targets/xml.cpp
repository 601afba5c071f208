// The XML document loader: parse, then walk every element and read every
// attribute through each value parser, as the project reader does; and the
// nesting check of a text read in pieces against the check of the whole.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/XmlNames.h"
#include "foundation/XmlReader.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The check of the text as it would arrive in pieces (of the first byte's
// size) answers as the check of the whole; the bytes still to come read as
// zeros, which a check that looked at them would take for the end.
void CheckInPieces(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Bytes(data, size));
  std::string whole = text;
  TXMLCheckedText checked;
  TXMLParseError expected;
  const bool ok = TXMLDocument::CheckText(whole.data(), whole.size(), checked, &expected);
  const size_t step = size > 0 ? size_t(data[0]) + 1 : 1;
  std::string copy(size, '\0');
  TXMLTextCheck check(copy.data());
  for (size_t arrived = 0; arrived < size;) {
    const size_t next = std::min(arrived + step, size);
    std::memcpy(copy.data() + arrived, text.data() + arrived, next - arrived);
    arrived = next;
    if (arrived < size) check.Arrived(arrived);
  }
  TXMLParseError error;
  fuzz::Check(check.Finish(size, checked, &error) == ok, "the check in pieces answers as the whole check");
  fuzz::Check(error.offset == (ok ? -1 : expected.offset), "the check in pieces finds the same place");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static const bool names = (RegisterXMLNames(), true);
  (void)names;
  CheckInPieces(data, size);
  TXMLParseError error;
  std::unique_ptr<TXMLDocument> document = TXMLDocument::Parse(std::string(fuzz::Bytes(data, size)), &error);
  if (!document) {
    fuzz::Check(error.offset >= -1 && error.offset <= static_cast<int64_t>(size), "error offset within the text");
    return 0;
  }
  // Depth first without recursion: the document may nest deeply.
  std::vector<TXMLNode> pending;
  for (TXMLNode node = document->FirstChild(); node; node = node.NextSibling()) pending.push_back(node);
  while (!pending.empty()) {
    const TXMLNode node = pending.back();
    pending.pop_back();
    node.GetName();
    node.GetNameId();
    node.GetValue();
    for (TXMLAttribute a = node.FirstAttribute(); a; a = a.Next()) {
      a.GetName();
      a.GetNameId();
      a.AsBool();
      a.AsInt();
      a.AsFloat();
      a.AsText();
      a.AsPath();
    }
    node.FindAttribute("version");
    for (TXMLNode child = node.FirstChild(); child; child = child.NextSibling()) pending.push_back(child);
  }
  return 0;
}
