program IntLoop;
var I, S: integer;
begin
  S := 0;
  I := 0;
  while I < 10000000 do
  begin
    I := I + 1;
    S := (S + I * 3) mod 1000003;
  end;
  Writeln(IntToStr(S));
end.
