program RecordFields;
type
  TPoint = record
    X, Y, Z: integer;
  end;
var I: integer; P: TPoint;
begin
  P.X := 0;
  P.Y := 0;
  P.Z := 0;
  for I := 1 to 2000000 do
  begin
    P.X := P.X + I mod 7;
    P.Y := P.Y + P.X mod 5;
    P.Z := (P.Z + P.Y) mod 1000003;
  end;
  Writeln(IntToStr(P.Z));
end.
