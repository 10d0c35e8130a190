program TryExceptBasic;
// An error in a protected block runs the except block with the error readable there; afterwards the
// error record is clear and the script goes on without a runtime-error line.
var
  a, b: Integer;
begin
  b := 0;
  a := 1;
  try
    Writeln('before');
    a := 10 div b;
    Writeln('not reached');
  except
    Writeln('caught: ' + ExceptionToString(ExceptionType, ExceptionParam));
    Writeln('code ' + IntToStr(Ord(ExceptionType)) + ', param [' + ExceptionParam + ']');
  end;
  Writeln('after, a = ' + IntToStr(a) + ', code ' + IntToStr(Ord(ExceptionType)));
  try
    Writeln('no error here');
  except
    Writeln('not reached either');
  end;
  Writeln('end');
end.
