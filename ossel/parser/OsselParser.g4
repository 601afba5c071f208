// The syntax of Ossel over the tokens of OsselLexer.g4. Rule order is the
// rule index every context reports, and the written order of the
// alternatives of exp fixes operator precedence (first = tightest after the
// primaries): rules and alternatives are never reordered.
parser grammar OsselParser;

// Every context derives from TOsselRuleContext; the tracker below makes them
// in the parse's arena.
options { tokenVocab = OsselLexer; contextSuperClass = TOsselRuleContext; }

@parser::header {
#include "ossel/parser/ParseArena.h"
}

@parser::members {
  // The parser does not hand out its serialized ATN; its size is a check on
  // a regenerated grammar.
  static size_t serializedAtnWordCount() { return _serializedATN.size(); }
  // The shared prediction tables, for a simulator put in place of the one
  // the constructor makes.
  static std::vector<antlr4::dfa::DFA>& decisionDfas() { return _decisionToDFA; }
  static antlr4::atn::PredictionContextCache& sharedContextCache() { return _sharedContextCache; }

  // The rule methods reach these by their plain names before the runtime's.
  // The tree's contexts and nodes, in the parse's arena.
  TOsselTreeTracker _tracker;
  // The simulator is always the runtime's ParserATNSimulator (or its
  // profiling subclass), so no checked cast on every decision.
  template <class T>
  T* getInterpreter() const { return static_cast<T*>(_interpreter); }
  // The runtime's exitRule without its checked cast to the parent: every
  // parent in a parser's tree is a rule context. Building a compact tree,
  // the finished context becomes its node.
  void exitRule() {
    _ctx->stop = _input->LT(_matchedEOF ? 1 : -1);
    if (!_parseListeners.empty()) triggerExitRuleEvent();
    setState(_ctx->invokingState);
    antlr4::ParserRuleContext* done = _ctx;
    _ctx = static_cast<antlr4::ParserRuleContext*>(_ctx->parent);
    if (_tracker.Tree()) _tracker.Close(done, false);
  }
}

// ---- Declarations ----------------------------------------------------------

compileUnit : ( enumDef | interfaceDef | classDef | extensionDef | structDef )* EOF ;
typeList : T37? NAME ( T20 typelist T21 )? EXP_OPEN ( type ( T36 type )* )? EXP_CLOSE EOF ;
typeEof : type EOF ;
enumDef : TENUM name=NAME BLOCK_OPEN values=enumlist BLOCK_CLOSE ;
enumlist : enumValue ( T36 enumValue )* ;
enumValue : name=NAME ( T34 t_int )? ;
structDef : TSTRUCT name=NAME ( T20 templates=namelist T21 )? BLOCK_OPEN ( variable T3 )* BLOCK_CLOSE ;
classDef
  : sealedKw=TSEALED? TCLASS name=NAME ( T20 templates=namelist T21 )? ( T35 bases=namelist )?
    BLOCK_OPEN ( variable T3 | classfield | function | constructor | tplfunction )* BLOCK_CLOSE
  ;
interfaceDef : TINTERFACE name=NAME BLOCK_OPEN ifunction* BLOCK_CLOSE ;
extensionDef : TEXT name=NAME BLOCK_OPEN ( tplfunction | function )* BLOCK_CLOSE ;
ifunction : rettype=type name=NAME EXP_OPEN paramlist EXP_CLOSE T3 ;
variable
  : staticKw=TSTATIC? outletKw=TOUTLET?
    ( ( unownedKw=TUNOWNED | weakKw=TWEAK )? type variableinner_type ( T36 variableinner_type )*
    | ( varUnownedKw=TUNOWNED | varWeakKw=TWEAK )? TVAR variableinner_var ( T36 variableinner_var )*
    )
  ;
variableinner_var : NAME T34 exp ;
variableinner_type : NAME ( T34 exp | EXP_OPEN explist EXP_CLOSE )? ;
classfield
  : ( virtualKw=TVIRTUAL | overrideKw=TOVERRIDE | staticKw=TSTATIC )? type NAME
    ( T17 value=exp T3
    | BLOCK_OPEN TGET ( T17 getValue=exp T3 | BLOCK_OPEN getBody=block BLOCK_CLOSE | T3 )
      ( setKw=TSET ( BLOCK_OPEN setBody=block BLOCK_CLOSE | T3 ) )? BLOCK_CLOSE ( T34 init=exp T3 )?
    )
  ;
setvariable : NAME T34 exp ;
function
  : ( virtualKw=TVIRTUAL | overrideKw=TOVERRIDE | staticKw=TSTATIC )? refKw=TREF? rettype=type name=NAME
    EXP_OPEN paramlist EXP_CLOSE BLOCK_OPEN block BLOCK_CLOSE
  ;
tplfunction
  : staticKw=TSTATIC? rettype=type name=NAME T20 templates=namelist T21
    EXP_OPEN paramlist EXP_CLOSE BLOCK_OPEN block BLOCK_CLOSE
  ;
constructor
  : ( name=NAME EXP_OPEN paramlist EXP_CLOSE ( T35 subconstructor ( T36 subconstructor )* )?
    | T1 dtorName=NAME
    | staticKw=TSTATIC
    ) BLOCK_OPEN block BLOCK_CLOSE
  ;
subconstructor : name=NAME EXP_OPEN args=explist EXP_CLOSE ;
paramlist : ( param ( T36 param )* )? ;
namelist : NAME ( T36 NAME )* ;
typelist : type ( T36 type )* ;
param : refKw=TREF? type NAME ;
arrs : TARR ;
type : NAME ( T20 type ( T36 type )* T21 )? arrs* ;

// ---- Statements ------------------------------------------------------------

block : stat* ;
stat
  : yieldToken=TYIELD? T56 exp? T3                                   # Return
  | variable T3                                                     # Vardef
  | functioncallOrIndex ( op=operatorUnaryPostStat | assigntoken value=exp )? T3  # Outerfunctioncall
  | yieldToken=TYIELD? T43 T3                                        # Break
  | TCONT T3                                                        # Continue
  | TDO BLOCK_OPEN block BLOCK_CLOSE T44 exp T3                      # Dowhile
  | T44 exp BLOCK_OPEN block BLOCK_CLOSE                             # While
  | T47 condition=exp BLOCK_OPEN thenBlock=block BLOCK_CLOSE elseif*
    ( T48 BLOCK_OPEN elseBlock=block BLOCK_CLOSE )?                   # If
  | T50 NAME T55 exp BLOCK_OPEN block BLOCK_CLOSE                    # Foreach
  | T50 EXP_OPEN variable? T3 condition=exp? T3 ( assign | postOp | functioncallOrIndex )?
    EXP_CLOSE BLOCK_OPEN block BLOCK_CLOSE                           # For
  | TSWITCH value=exp BLOCK_OPEN t_case* default_case? BLOCK_CLOSE    # Switch
  ;
assign : functioncallOrIndex assigntoken exp ;
postOp : target=functioncallOrIndex operatorUnaryPostStat ;
elseif : T48 T47 condition=exp BLOCK_OPEN thenBlock=block BLOCK_CLOSE ;
t_case : TCASE t_case_values T35 stat+ ;
default_case : TDEFAULT T35 stat+ ;
t_case_values : t_case_value ( T36 t_case_value )* ;
t_case_value
  : t_int
  | t_double
  | interpolated_regular_string
  | ONECHAR_STRING
  | ownerName=NAME T37 memberName=NAME
  ;
assigntoken : ( TAM | TASL | TASR | TABA | TABO | TAP | T30 | T31 | T32 | T33 | T34 ) ;
explist : exp ( T36 exp )* ;

// ---- Expressions -----------------------------------------------------------

exp
  : T52                                                             # eNull
  | T53                                                             # eFalse
  | T54                                                             # eTrue
  | t_int                                                           # eInt
  | t_double                                                        # eDouble
  | functiondef                                                     # eFuncDef
  | TNEW newType=type ( EXP_OPEN explist? EXP_CLOSE )?
    ( BLOCK_OPEN ( setvariable ( T36 setvariable )* | ( variable T3 | function )+ ) BLOCK_CLOSE )?  # eNew
  | functioncallOrIndex                                             # eFuncCall
  | TREF functioncallOrIndex                                        # eRefFuncCall
  | tableconstructor                                                # eTable
  | arrayconstructor                                                # eArray
  | operatorUnary operand=exp                                       # eUnary
  | operand=exp operatorUnaryPost                                   # eUnaryPost
  | left=exp T42 targetType=type name=NAME?                         # eIs
  | left=exp TAS targetType=type name=NAME?                         # eAs
  | left=exp op=operatorMulDivMod right=exp                         # eMulDiv
  | left=exp op=operatorAddSub right=exp                            # eAddSub
  | left=exp op=operatorShift right=exp                             # eBitShift
  | left=exp operatorComparison right=exp                           # eComp
  | left=exp T4 right=exp                                           # eBitAnd
  | left=exp T0 right=exp                                           # eBitXor
  | left=exp T5 right=exp                                           # eBitOr
  | left=exp T12 right=exp                                          # eAnd
  | left=exp T11 right=exp                                          # eOr
  | left=exp T13 right=exp                                          # eOptional
  | condition=exp T14 thenValue=exp T35 elseValue=exp               # eTernary
  | left=exp op=operatorRange right=exp                             # eRange
  ;
functioncallOrIndex
  : functioncallOrIndex TQIndex name=NAME                           # eOptChain
  | functioncallOrIndex EXP_OPEN explist? EXP_CLOSE                 # fcall
  | functioncallOrIndex T37 name=NAME ( T20 typelist T21 )?         # indexNameOrVar
  | functioncallOrIndex T38 exp T39                                 # indexExp
  | name=NAME                                                       # fvar
  | TDEFAULT                                                        # fdefault
  | EXP_OPEN exp EXP_CLOSE                                          # fexp
  | REGEX                                                           # eRegex
  | interpolated_regular_string                                     # eInterpolatedString
  | interpolated_verbatim_string                                    # eInterpolatedVString
  | ONECHAR_STRING                                                  # eOneChar
  ;

// ---- Closures, constructors, literals --------------------------------------

functiondef
  : ( T38 capturelist T39 )? NAME T17 exp
  | ( T38 capturelist T39 )? EXP_OPEN paramlist EXP_CLOSE T17 exp
  | ( T38 capturelist T39 )? ( EXP_OPEN paramlist EXP_CLOSE )? BLOCK_OPEN block BLOCK_CLOSE
  ;
capturelist : capture ( T36 capture )* ;
capture : ( unownedToken=TUNOWNED | weakToken=TWEAK )? NAME T28? ;
tableconstructor
  : T38 fieldlist T39
  | T38 T35 T39
  ;
arrayconstructor
  : T38 entrylist T39
  | TARR
  ;
entrylist : entry ( T36 entry )* T36? ;
entry : exp ;
fieldlist : field ( T36 field )* T36? ;
field : key=exp T35 value=exp ;

// ---- Operators -------------------------------------------------------------

operatorComparison : ( T15 | T16 | T18 | T19 | T20 | T21 | T34 ) ;
operatorAddSub : ( T23 | T25 ) ;
operatorMulDivMod : ( T2 | T22 | T27 ) ;
operatorShift
  : T7
  | T21 T21
  ;
operatorUnary : ( T1 | T23 | T28 | T29 | TRANGE | TRANGEL | TRANGER ) ;
operatorUnaryPostStat : ( T24 | T26 ) ;
operatorUnaryPost : ( TRANGE | TRANGEL | TRANGER ) ;
operatorRange : ( TRANGE | TRANGEL | TRANGER ) ;

// ---- Interpolated strings and numbers --------------------------------------

interpolated_regular_string
  : ( INTERPOLATED_REGULAR_WSTRING_START | INTERPOLATED_REGULAR_STRING_START )
    interpolated_regular_string_part* DOUBLE_QUOTE_INSIDE
  ;
interpolated_verbatim_string
  : ( INTERPOLATED_VERBATIM_WSTRING_START | INTERPOLATED_VERBATIM_STRING_START )
    interpolated_verbatim_string_part* DOUBLE_QUOTE_INSIDE
  ;
interpolated_regular_string_part
  : interpolated_string_expression
  | SIMPLE_NAME
  | DOUBLE_DOLLAR
  | REGULAR_CHAR_INSIDE
  | REGULAR_STRING_INSIDE
  ;
interpolated_verbatim_string_part
  : interpolated_string_expression
  | SIMPLE_NAME
  | DOUBLE_DOLLAR
  | VERBATIM_DOUBLE_QUOTE_INSIDE
  | VERBATIM_INSIDE_STRING
  ;
interpolated_string_expression : exp ( T36 exp )* ( T5 FORMAT_STRING+ )? ;
t_int : ( INT | HEX ) ;
t_double : ( FLOAT | HEX_FLOAT ) ;
