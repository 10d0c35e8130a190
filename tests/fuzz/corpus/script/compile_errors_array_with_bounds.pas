var
  a: array[1..5] of Integer;
begin
  a[1] := 1;
end.
