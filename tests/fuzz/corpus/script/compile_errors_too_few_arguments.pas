begin
  Writeln(Copy('abc', 1));
end.
