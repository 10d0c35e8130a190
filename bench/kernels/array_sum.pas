program ArraySum;
var R, I, Sum: integer; A: array of integer;
begin
  SetArrayLength(A, 100000);
  Sum := 0;
  for R := 1 to 20 do
  begin
    for I := 0 to 99999 do
      A[I] := I * 3 + R;
    for I := 0 to 99999 do
      Sum := (Sum + A[I]) mod 1000003;
  end;
  Writeln(IntToStr(Sum));
end.
