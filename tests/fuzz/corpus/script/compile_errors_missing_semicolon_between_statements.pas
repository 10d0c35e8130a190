var
  x: Integer;
begin
  x := 1
  Writeln('one');
end.
