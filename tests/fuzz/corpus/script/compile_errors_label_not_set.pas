label
  skip;
begin
  goto skip;
  Writeln('x');
end.
