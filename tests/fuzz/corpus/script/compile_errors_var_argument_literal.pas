var
  s: string;
begin
  s := 'abc';
  Delete('abc', 1, 1);
  Writeln(s);
end.
