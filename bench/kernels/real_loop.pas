program RealLoop;
var I: integer; X, Y: double;
begin
  X := 0.0;
  Y := 1.5;
  for I := 1 to 3000000 do
  begin
    X := X * 0.999999 + Y;
    Y := Y * 1.0000001;
  end;
  Writeln(IntToStr(Trunc(X)));
end.
