var
  i: Int64;
begin
  for i := 1 to 3 do Writeln('x');
end.
