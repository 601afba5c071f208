// The document parser held against rapidxml's parse (flags 0), which the
// engine's XML files were written for: for one text, both must accept or
// refuse it alike, with the same message at the same place, leave the same
// bytes in the text, and give the same elements, names, values and
// attributes. Shared by the reader's tests and its fuzz target.
#pragma once

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/XmlReader.h"

namespace xmltest {

inline std::string_view NameOf(const rapidxml::xml_base<char>* b) { return {b->name(), b->name_size()}; }
inline std::string_view ValueOf(const rapidxml::xml_base<char>* b) { return {b->value(), b->value_size()}; }

inline const rapidxml::xml_node<char>* NextElement(const rapidxml::xml_node<char>* n) {
  while (n && n->type() != rapidxml::node_element) n = n->next_sibling();
  return n;
}

// The first difference between the tree and rapidxml's, or "".
inline std::string CompareTrees(const TXMLDocument& document, const rapidxml::xml_document<char>& reference) {
  // Both trees side by side, without recursion.
  std::vector<std::pair<TXMLNode, const rapidxml::xml_node<char>*>> pending{
      {document.FirstChild(), NextElement(reference.first_node())}};
  while (!pending.empty()) {
    auto [node, other] = pending.back();
    pending.pop_back();
    for (; node && other; node = node.NextSibling(), other = NextElement(other->next_sibling())) {
      if (node.GetName() != NameOf(other)) return "element " + std::string(NameOf(other)) + " named differently";
      if (node.GetValue() != ValueOf(other)) return "element " + std::string(NameOf(other)) + ": another value";
      TXMLAttribute a = node.FirstAttribute();
      const rapidxml::xml_attribute<char>* b = other->first_attribute();
      for (; a && b; a = a.Next(), b = b->next_attribute()) {
        if (a.GetName() != NameOf(b) || a.GetValue() != ValueOf(b))
          return "element " + std::string(NameOf(other)) + ": attribute " + std::string(NameOf(b)) + " differs";
      }
      if (a || b) return "element " + std::string(NameOf(other)) + ": another number of attributes";
      pending.push_back({node.FirstChild(), NextElement(other->first_node())});
    }
    if (node || other) return "another number of elements";
  }
  return "";
}

// The first difference between the parses of `text`, or "" when there is
// none: ParseInPlace (after the nesting check) against rapidxml, and
// ParseUnchanged, whole and in pieces, which must leave the text as it
// is and give the same tree or none. A text the nesting check refuses, or
// the parse finds nested too deeply, is not given to rapidxml (its
// recursion could overflow the stack); then "" too. Where ParseUnchanged
// answers that the check passes, the check must pass.
inline std::string CompareWithRapidxml(std::string_view text) {
  std::string unchanged(text);
  bool quickChecked = false, piecesChecked = false;
  const std::unique_ptr<TXMLDocument> quick =
      TXMLDocument::ParseUnchanged(unchanged.data(), unchanged.size(), TXMLDocument::kParsedInPieces, &quickChecked);
  // Any text in as many pieces as it has splits.
  const std::unique_ptr<TXMLDocument> pieces =
      TXMLDocument::ParseUnchanged(unchanged.data(), unchanged.size(), 0, &piecesChecked);
  if (unchanged != text) return "ParseUnchanged changed the text";
  if ((quickChecked && !quick) || (piecesChecked && !pieces)) return "a refused text passed the check";
  std::string ours(text), theirs(text);
  TXMLCheckedText checked;
  TXMLParseError error;
  if (!TXMLDocument::CheckText(ours.data(), ours.size(), checked, &error)) {
    if (quickChecked) return "ParseUnchanged passed what the check refuses";
    if (piecesChecked) return "the parse in pieces passed what the check refuses";
    return "";
  }
  const std::unique_ptr<TXMLDocument> document = TXMLDocument::ParseInPlace(checked, &error);
  // Nesting the check did not see, which rapidxml's recursion might not
  // survive: refused by every parse, and not given to rapidxml.
  if (!document && error.message == "elements nested too deeply")
    return quick || pieces ? "ParseUnchanged accepted what ParseInPlace found nested too deeply" : "";
  rapidxml::xml_document<char> reference;
  std::string message;
  int64_t offset = -1;
  bool parsed = true;
  try {
    reference.parse<0>(theirs.data());
  } catch (const rapidxml::parse_error& e) {
    parsed = false;
    message = e.what();
    offset = e.where<char>() - theirs.data();
  }
  if (bool(document) != parsed) return parsed ? "refused: " + error.message : "accepted, rapidxml: " + message;
  if (bool(quick) != parsed) return parsed ? "ParseUnchanged refused it" : "ParseUnchanged accepted it";
  if (bool(pieces) != parsed) return parsed ? "the parse in pieces refused it" : "the parse in pieces accepted it";
  if (!parsed && (error.message != message || error.offset != offset))
    return "error " + error.message + " at " + std::to_string(error.offset) + ", rapidxml: " + message + " at " +
           std::to_string(offset);
  if (ours != theirs) return "the parsed texts differ";
  if (!parsed) return "";
  const std::string difference = CompareTrees(*document, reference);
  if (!difference.empty()) return difference;
  const std::string quickDifference = CompareTrees(*quick, reference);
  if (!quickDifference.empty()) return "ParseUnchanged: " + quickDifference;
  const std::string piecesDifference = CompareTrees(*pieces, reference);
  return piecesDifference.empty() ? "" : "in pieces: " + piecesDifference;
}

}  // namespace xmltest
