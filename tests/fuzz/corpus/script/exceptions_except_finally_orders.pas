program ExceptFinallyOrders;
// TRY ... EXCEPT ... FINALLY: the except block only on error, the second finally always, once.
// TRY ... FINALLY ... EXCEPT: the finally block first, then the except block on error.
// An error raised inside the except block still runs the second finally, then travels outwards.
procedure ExceptThenFinally(fail: Boolean);
var
  z: Integer;
begin
  z := 0;
  try
    Writeln('  body');
    if fail then z := 1 div z;
  except
    Writeln('  except');
  finally
    Writeln('  second finally');
  end;
  Writeln('  after');
end;

procedure FinallyThenExcept(fail: Boolean);
begin
  try
    Writeln('  body');
    if fail then RaiseException(erCustomError, 'planned');
  finally
    Writeln('  finally');
  except
    Writeln('  except: ' + ExceptionParam);
  end;
  Writeln('  after');
end;

procedure RaiseInHandler;
var
  z: Integer;
begin
  z := 0;
  try
    z := 1 div z;
  except
    Writeln('  handler raises');
    RaiseException(erCustomError, 'from handler');
  finally
    Writeln('  second finally');
  end;
  Writeln('  not reached');
end;

begin
  Writeln('except-finally, no error:');
  ExceptThenFinally(False);
  Writeln('except-finally, error:');
  ExceptThenFinally(True);
  Writeln('finally-except, no error:');
  FinallyThenExcept(False);
  Writeln('finally-except, error:');
  FinallyThenExcept(True);
  Writeln('error in the except block:');
  try
    RaiseInHandler;
  except
    Writeln('  outer caught ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  Writeln('end');
end.
