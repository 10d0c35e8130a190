program VarParams;
var I, A, B: integer;
procedure Step(var X: integer; var Y: integer; D: integer);
begin
  X := (X + D) mod 1000003;
  Y := Y + X mod 3;
end;
begin
  A := 0;
  B := 0;
  for I := 1 to 1000000 do
    Step(A, B, I);
  Writeln(IntToStr(A) + ' ' + IntToStr(B));
end.
