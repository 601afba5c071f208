// Scrambled input of every kind comes back as errors, never as a crash, an
// exception or a hang: the fuzz targets start from the same entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "ossel/parser/OsselParse.h"
#include "ossel/parser/OsselSource.h"

namespace {

// Pieces that open and close every mode of the lexer and most rules.
const char* const kPieces[] = {
    "class ", "A", " { ", " } ", "(", ")", "[", "]", "[]", "{", "}", ";", ",", ".", "<", ">", "=", "=>",
    "\"", "@\"", "L\"", "${", "$x", "$$", "|", "||", "\\", "'", "'a'", "/", "/*", "*/", "//", "\n", "#!",
    "1", "0x1p3", "1.5", "...", "?", ":", "?.", "-", "!", "ref ", "new ", "var ", "if ", "else ", "for ",
    "in ", "switch ", "case ", "default", "return ", "yield ", "static ", "get ", "set ", "@", "\xC3\xA9",
    "}}", "\xFF",
};

}  // namespace

TEST(OsselRobustness, ScrambledSourcesGiveErrorsNotCrashes) {
  std::mt19937 random(20261215);
  const size_t pieceCount = sizeof kPieces / sizeof kPieces[0];
  const EOsselStartRule rules[] = {EOsselStartRule::CompileUnit, EOsselStartRule::Block,
                                   EOsselStartRule::TypeEof, EOsselStartRule::TypeList};
  for (int i = 0; i < 2000; ++i) {
    std::string source;
    const size_t length = random() % 40;
    for (size_t k = 0; k < length; ++k) source += kPieces[random() % pieceCount];
    TOsselParse parse;
    const bool ok = parse.Parse(source, rules[i % 4], i % 3 == 0 ? EOsselPrediction::Ll : EOsselPrediction::Sll);
    EXPECT_EQ(ok, parse.Errors().empty()) << source;
    if (parse.Tree() == nullptr) {
      EXPECT_FALSE(ok) << source;
    }
  }
  for (int i = 0; i < 1000; ++i) {
    std::string bytes(random() % 64, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    TOsselLexing lexing;
    (void)lexing.Lex(bytes);
    ASSERT_FALSE(lexing.Tokens().empty());
    EXPECT_EQ(lexing.Tokens().back()->getType(), antlr4::Token::EOF);
    TOsselParse parse;
    (void)parse.Parse(bytes, EOsselStartRule::CompileUnit);
  }
}
