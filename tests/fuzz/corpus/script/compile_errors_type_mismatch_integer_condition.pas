var
  i: Integer;
begin
  i := 1;
  if i then Writeln('integers are not conditions');
end.
