var
  s: string;
begin
  s := 'abc' + 5;
  Writeln(s);
end.
