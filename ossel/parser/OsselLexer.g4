// The lexical grammar of Ossel. Three modes: the ordinary text of a program,
// the inside of a string literal, and the format part of an interpolation
// hole. Rule order fixes the token numbers that the parser and every caller
// compare against, so a rule is never moved or inserted in the middle.
lexer grammar OsselLexer;

options { superClass = OsselBaseLexer; }

@lexer::header {
#include "ossel/parser/OsselBaseLexer.h"
}

@lexer::members {
  // Strings open now (nesting counted), and per open string whether it is
  // verbatim; per open hole the braces open inside it, its own included.
  int32_t interpolationDepth = 0;
  std::vector<bool> verbatimStack;
  std::vector<int32_t> braceDepthStack;
  bool verbatim = false;

  // The actions of the rules below, which the base's own lexing of the
  // same tokens calls too.
  bool InVerbatimString() const override { return verbatim; }
  void OpenString(bool verbatimString) override {
    ++interpolationDepth;
    verbatimStack.push_back(verbatimString);
    verbatim = verbatimString;
  }
  void CloseString() override {
    --interpolationDepth;
    if (!verbatimStack.empty()) verbatimStack.pop_back();
    verbatim = !verbatimStack.empty() && verbatimStack.back();
  }
  // Inside a hole a single '|' starts the format part when a '}' comes
  // before any further '|' or ')'. The scan ends at the end of the input.
  void AfterBar() override {
    if (interpolationDepth > 0) {
      for (size_t i = 1;; ++i) {
        const size_t c = _input->LA(static_cast<ssize_t>(i));
        if (c == antlr4::IntStream::EOF || c == '|' || c == ')') break;
        if (c == '}') {
          setMode(INTERPOLATION_FORMAT);
          break;
        }
      }
    }
  }
  void OpenBrace() override {
    if (interpolationDepth > 0 && !braceDepthStack.empty()) ++braceDepthStack.back();
  }
  // The brace that balances a hole's '${' ends the hole: hidden, back to
  // the string.
  void CloseBrace() override {
    if (interpolationDepth > 0 && !braceDepthStack.empty() && --braceDepthStack.back() == 0) {
      braceDepthStack.pop_back();
      setChannel(HIDDEN);
      if (!modeStack.empty()) popMode();
    }
  }
  void OpenHole() override { braceDepthStack.push_back(1); }
  void CloseFormat() override {
    if (!braceDepthStack.empty()) braceDepthStack.pop_back();
  }
}

REGEX : '/' RegularExpressionFirstChar RegularExpressionChar* {isRegexAllowed()}? '/' [gimsu]? ;

T0 : '^' ;
T1 : '~' ;
T2 : '%' ;
T3 : ';' ;
T4 : '&' ;
T5 : '|' { AfterBar(); } ;
TAM : '%=' ;
TASL : '<<=' ;
TASR : '>>=' ;
TABA : '&=' ;
TABO : '|=' ;
TAP : '^=' ;
T7 : '<<' ;
T11 : '||' ;
T12 : '&&' ;
T13 : '??' ;
T14 : '?' ;
TQIndex : '?.' ;
T15 : '!=' ;
T16 : '==' ;
T17 : '=>' ;
T18 : '<=' ;
T19 : '>=' ;
T20 : '<' ;
T21 : '>' ;
T22 : '/' ;
T23 : '-' ;
T24 : '--' ;
T25 : '+' ;
T26 : '++' ;
T27 : '*' ;
T28 : '!' ;
T29 : '#' ;
T30 : '+=' ;
T31 : '-=' ;
T32 : '/=' ;
T33 : '*=' ;
T34 : '=' ;
T35 : ':' ;
T36 : ',' ;
T37 : '.' ;
T38 : '[' ;
T39 : ']' ;
T40 : 'try' ;
T41 : 'catch' ;
T42 : 'is' ;
TAS : 'as' ;
T43 : 'break' ;
TCONT : 'continue' ;
T44 : 'while' ;
T45 : 'repeat' ;
T46 : 'until' ;
T47 : 'if' ;
T48 : 'else' ;
T50 : 'for' ;
T51 : 'function' ;
T52 : 'null' ;
T53 : 'false' ;
T54 : 'true' ;
T55 : 'in' ;
T56 : 'return' ;
TENUM : 'enum' ;
TCLASS : 'class' ;
TSTRUCT : 'struct' ;
TINTERFACE : 'interface' ;
TOVERRIDE : 'override' ;
TUNOWNED : 'unowned' ;
TWEAK : 'weak' ;
TVIRTUAL : 'virtual' ;
TEXT : 'extension' ;
TOUTLET : 'outlet' ;
TDO : 'do' ;
TVAR : 'var' ;
TRANGE : '...' ;
TRANGEL : '..<' ;
TRANGER : '..>' ;
TNEW : 'new' ;
TSWITCH : 'switch' ;
TCASE : 'case' ;
TDEFAULT : 'default' ;
TGET : 'get' ;
TSET : 'set' ;
TREF : 'ref' ;
TSTATIC : 'static' ;
TARR : '[]' ;
TYIELD : 'yield' ;
TSEALED : 'sealed' ;
EXP_OPEN : '(' ;
BLOCK_OPEN : '{' { OpenBrace(); } ;
EXP_CLOSE : ')' ;
BLOCK_CLOSE : '}' { CloseBrace(); } ;

NAME : [a-zA-Z_] [a-zA-Z_0-9]* ;
INT : Digit+ [lL]? ;
HEX : '0' [xX] HexDigit+ [lL]? ;
FLOAT
  : Digit+ '.' Digit+ ExponentPart? 'd'?
  | Digit+ ExponentPart 'd'?
  ;
HEX_FLOAT
  : '0' [xX] HexDigit+ '.' HexDigit* HexExponentPart 'd'?
  | '0' [xX] '.' HexDigit+ HexExponentPart 'd'?
  | '0' [xX] HexDigit+ HexExponentPart 'd'?
  | '0' [xX] HexDigit+ '.' HexDigit+
  ;

fragment ExponentPart : [eE] [+\-]? Digit+ ;
fragment HexExponentPart : [pP] [+\-]? Digit+ ;
fragment EscapeSequence
  : '\\' [abfnrtvz"'\\]
  | '\\' '\r'? '\n'
  | DecimalEscape
  | HexEscape
  | UtfEscape
  ;
fragment DecimalEscape
  : '\\' Digit
  | '\\' Digit Digit
  | '\\' [0-2] Digit Digit
  ;
fragment HexEscape : '\\' 'x' HexDigit HexDigit ;
fragment UtfEscape : '\\' 'u{' HexDigit+ '}' ;
fragment Digit : [0-9] ;
fragment HexDigit : [0-9a-fA-F] ;
fragment RegularExpressionFirstChar
  : ~[\r\n\u2028\u2029*\\/[]
  | RegularExpressionBackslashSequence
  | '[' RegularExpressionClassChar* ']'
  ;
fragment RegularExpressionChar
  : ~[\r\n\u2028\u2029\\/[]
  | RegularExpressionBackslashSequence
  | '[' RegularExpressionClassChar* ']'
  ;
fragment RegularExpressionClassChar
  : ~[\r\n\u2028\u2029\]\\]
  | RegularExpressionBackslashSequence
  ;
fragment RegularExpressionBackslashSequence : '\\' ~[\r\n\u2028\u2029] ;

WS : [ \t\r\n\f]+ -> skip ;
SHEBANG : '#!' ~[\r\n]* -> channel(HIDDEN) ;
COMMENT : '/*' .*? '*/' -> channel(HIDDEN) ;
LINE_COMMENT : '//' ~[\r\n]* -> channel(HIDDEN) ;

INTERPOLATED_REGULAR_WSTRING_START : 'L"' { OpenString(false); } -> pushMode(INTERPOLATION_STRING) ;
INTERPOLATED_VERBATIM_WSTRING_START : '@L"' { OpenString(true); } -> pushMode(INTERPOLATION_STRING) ;
INTERPOLATED_REGULAR_STRING_START : '"' { OpenString(false); } -> pushMode(INTERPOLATION_STRING) ;
INTERPOLATED_VERBATIM_STRING_START : '@"' { OpenString(true); } -> pushMode(INTERPOLATION_STRING) ;

ONECHAR_STRING : '\'' (EscapeSequence | ~'\\') '\'' ;

mode INTERPOLATION_STRING;

OPEN_BRACE_INSIDE : '${' { OpenHole(); } -> channel(HIDDEN), pushMode(DEFAULT_MODE) ;
SIMPLE_NAME : '$' [a-zA-Z_] [a-zA-Z_0-9]* ;
DOUBLE_DOLLAR : '$$' ;
REGULAR_CHAR_INSIDE : {!verbatim}? EscapeSequence ;
VERBATIM_DOUBLE_QUOTE_INSIDE : {verbatim}? '""' ;
DOUBLE_QUOTE_INSIDE : '"' { CloseString(); } -> popMode ;
REGULAR_STRING_INSIDE : {!verbatim}? ~["$\\]+ ;
VERBATIM_INSIDE_STRING : {verbatim}? ~["$]+ ;

mode INTERPOLATION_FORMAT;

DOUBLE_CURLY_CLOSE_INSIDE : '}}' -> type(FORMAT_STRING) ;
CLOSE_BRACE_INSIDE : '}' { CloseFormat(); } -> channel(HIDDEN), popMode ;
FORMAT_STRING : ~'}'+ ;
