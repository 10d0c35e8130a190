program AndOrWarnings;
// A constant operand of AND or OR draws a warning; XOR never warns. The script still compiles and runs as
// written. (Two constant operands are folded instead: see constant_booleans.)
var
  flag: Boolean;
begin
  flag := True;
  if True and flag then Writeln('1');
  if False and flag then Writeln('2');
  if flag and True then Writeln('3');
  if flag and False then Writeln('4');
  if True or flag then Writeln('5');
  if False or flag then Writeln('6');
  if flag or True then Writeln('7');
  if flag or False then Writeln('8');
  if flag xor True then Writeln('9');
end.
