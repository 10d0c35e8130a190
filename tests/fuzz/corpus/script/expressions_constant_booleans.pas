program ConstantBooleans;
// Boolean operators between two constants are folded while compiling, to the logical result.
var
  b: Boolean;
begin
  b := True and False;
  if b then Writeln('True and False: true') else Writeln('True and False: false');
  b := False or True;
  if b then Writeln('False or True: true') else Writeln('False or True: false');
  b := True xor True;
  if b then Writeln('True xor True: true') else Writeln('True xor True: false');
  b := not True;
  if b then Writeln('not True: true') else Writeln('not True: false');
  if True and False then Writeln('wrong');
  Writeln('done');
end.
