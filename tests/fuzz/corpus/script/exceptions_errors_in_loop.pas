program ErrorsInLoop;
// Errors caught again and again inside a loop leave the stack as it was: the values computed before and
// after each failure stay right, and calls keep working afterwards.
var
  i, ok, failed, sum: Integer;

function Ratio(a, b: Integer): Integer;
var
  t: Integer;
begin
  t := a * 10;
  Result := t div b;
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

begin
  ok := 0;
  failed := 0;
  sum := 0;
  for i := -6 to 2 do
  begin
    try
      sum := sum + Ratio(100, i + 4);
      ok := ok + 1;
    except
      failed := failed + 1;
      Writeln('failed at i = ' + IntToStr(i) + ': ' + ExceptionToString(ExceptionType, ExceptionParam));
    end;
  end;
  Writeln('ok ' + IntToStr(ok) + ', failed ' + IntToStr(failed) + ', sum ' + IntToStr(sum) + ', i ' + IntToStr(i));
  for i := 1 to 50 do
    try
      RaiseException(erCustomError, 'again');
    except
      failed := failed + 1;
    end;
  Writeln('failed ' + IntToStr(failed) + ', fib 15 = ' + IntToStr(Fib(15)));
end.
