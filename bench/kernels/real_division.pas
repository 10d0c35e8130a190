program RealDivision;
var I: integer; S, X, Y: double;
begin
  S := 0.0;
  X := 2.5;
  Y := 3.0;
  for I := 1 to 2000000 do
  begin
    S := S + Y / I;
    X := X / 1.0000003 + 0.25;
    Y := (Y + X) / Y;
  end;
  Writeln(IntToStr(Trunc(S * 1000)) + ' ' + IntToStr(Trunc(X * 1000)) + ' ' + IntToStr(Trunc(Y * 1000)));
end.
