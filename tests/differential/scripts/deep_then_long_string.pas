program DeepThenLongString;
// Recursion holds a few hundred frames of cells, which then go; a long string is made afterwards. Swept
// over memory budgets, a run the reference completes must complete on the fast path too, whatever cells
// the fast path keeps cached from the recursion.
var S: string;

function Down(N: Integer): Integer;
var A, B: Integer;
begin
  A := N * 2;
  B := A - N;
  if N = 0 then Result := 0 else Result := Down(N - 1) + B - N + 1;
end;

begin
  Writeln(IntToStr(Down(300)));
  SetLength(S, 60000);
  Writeln(IntToStr(Length(S)));
end.
