program RecursionAtTheCellLimit;
// Recursions run under the cell-limit and memory-budget sweeps. Zig computes a shallow branch first,
// whose returns give cells back to the fast path's cache, and then a deeper one: the limit is met by a
// call while the cache still holds cells. Leaf stores a constant in its base case.
function Zig(N: Integer): Integer;
begin
  if N < 1 then Result := 0 else Result := Zig(N - 3) + Zig(N - 1) + 1;
end;

function Leaf(N: Integer): Integer;
begin
  if N < 2 then Result := 1 else Result := Leaf(N - 1) + Leaf(N - 2);
end;

begin
  Writeln(IntToStr(Leaf(12)));
  Writeln(IntToStr(Zig(12)));
  Writeln(IntToStr(Zig(24)));
end.
