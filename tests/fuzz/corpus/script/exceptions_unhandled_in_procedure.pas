procedure Boom;
var
  a, z: Integer;
begin
  z := 0;
  a := 5 div z;
  Writeln(IntToStr(a));
end;

begin
  Writeln('calling');
  Boom;
  Writeln('not reached');
end.
