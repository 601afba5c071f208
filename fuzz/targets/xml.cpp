// The XML document loader: parse, then walk every element and read every
// attribute through each value parser, as the project reader does. Every
// text is also parsed by rapidxml, which the parse must match exactly.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/XmlNames.h"
#include "foundation/XmlReader.h"
#include "fuzz/FuzzSupport.h"
#include "tests/foundation/XmlParseReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static const bool names = (RegisterXMLNames(), true);
  (void)names;
  const std::string difference = xmltest::CompareWithRapidxml(fuzz::Bytes(data, size));
  fuzz::Check(difference.empty(), difference.c_str());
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
