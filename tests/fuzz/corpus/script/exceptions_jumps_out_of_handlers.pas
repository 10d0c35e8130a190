program JumpsOutOfHandlers;
// CONTINUE and BREAK leave try blocks and except blocks; the handlers they leave are closed, and an
// error handled by an except block that was left with BREAK or EXIT is not reported at the end.
var
  i, n: Integer;

function FirstFailure(limit: Integer): Integer;
var
  k, x: Integer;
begin
  Result := -1;
  for k := 0 to limit do
    try
      x := 12 div (3 - k);
    except
      Result := k;
      exit;
    end;
end;

begin
  for i := 1 to 4 do
    try
      if i mod 2 = 0 then continue;
      Writeln('odd ' + IntToStr(i));
    except
      Writeln('not reached');
    end;

  n := 6;
  while n > 0 do
  begin
    try
      n := n - 1;
      Writeln('n = ' + IntToStr(10 div (n - 3)));
    except
      Writeln('caught: ' + ExceptionToString(ExceptionType, ExceptionParam));
      break;
    end;
  end;
  Writeln('error code after the loop: ' + IntToStr(Ord(ExceptionType)));

  Writeln('first failure at ' + IntToStr(FirstFailure(5)));
  Writeln('error code after the exit: ' + IntToStr(Ord(ExceptionType)));

  try
    RaiseException(erCustomError, 'outer');
  except
    for i := 1 to 3 do
      try
        break;
      finally
        Writeln('inner finally inside the handler');
      end;
    Writeln('still handling: ' + ExceptionParam);
  end;
  Writeln('done');
end.
