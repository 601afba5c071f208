/*
 * Writes a link as decimal text, so table 3 and object 17 give "(3,17)".
 */
#include "database/LinkText.h"

std::string LinkToTextUtf8(const TLink& link) {
  return "(" + std::to_string(link.tableIndex) + "," + std::to_string(link.objectId) + ")";
}

std::u16string LinkToText(const TLink& link) {
  const std::string text = LinkToTextUtf8(link);
  // Widening char by char is enough because the text is plain ASCII.
  return std::u16string(text.begin(), text.end());
}
