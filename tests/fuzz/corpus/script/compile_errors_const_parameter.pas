procedure Show(const s: string);
begin
  Writeln(s);
end;

begin
  Show('CONST parameters are not part of the language');
end.
