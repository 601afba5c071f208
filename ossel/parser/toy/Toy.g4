// A ten-line grammar that proves the generator pipeline on its own: if this
// builds and parses, the tool, the runtime and the CMake rules agree.
grammar Toy;
start : sum EOF ;
sum : product (('+' | '-') product)* ;
product : atom (('*' | '/') atom)* ;
atom : INT | '(' sum ')' ;
INT : [0-9]+ ;
WS : [ \t\r\n]+ -> skip ;
