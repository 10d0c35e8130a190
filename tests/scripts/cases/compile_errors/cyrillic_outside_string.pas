begin
  Writeln(привет);
end.
