program FinallyPropagation;
// A finally block runs while an error passes through it; the error then travels to the handler of the
// calling procedure, and the rest of the failing procedure is skipped.
procedure Inner;
var
  z: Integer;
begin
  z := 0;
  try
    Writeln('inner body');
    z := 1 div z;
    Writeln('not reached');
  finally
    Writeln('inner finally, z = ' + IntToStr(z));
  end;
  Writeln('not reached either');
end;

procedure Middle;
begin
  try
    Inner;
  finally
    Writeln('middle finally');
  end;
end;

begin
  try
    Middle;
    Writeln('not reached in main');
  except
    Writeln('main caught ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  try
    Writeln('clean body');
  finally
    Writeln('clean finally');
  end;
  Writeln('end');
end.
