var
  s: string;
begin
  s := Writeln('a procedure has no value');
end.
