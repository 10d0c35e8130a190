program Fib;
function Fib(N: integer): integer;
begin
  if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2);
end;
begin
  Writeln(IntToStr(Fib(30)));
end.
