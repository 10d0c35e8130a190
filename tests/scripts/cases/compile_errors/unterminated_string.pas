begin
  Writeln('abc);
end.
