label
  out;
var
  i: Integer;
begin
  for i := 1 to 3 do
    if i = 2 then goto out;
out:
  Writeln('a GOTO may not leave a FOR loop, which keeps its test value on the stack');
end.
