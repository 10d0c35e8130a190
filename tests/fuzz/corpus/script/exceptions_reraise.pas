program Reraise;
// RaiseLastException with no error recorded does nothing; inside an except block it sends the same error
// on to the next handler outwards.
procedure Inner;
var
  z: Integer;
begin
  z := 0;
  try
    z := 7 div z;
  except
    Writeln('inner saw ' + ExceptionToString(ExceptionType, ExceptionParam) + ', raising it again');
    RaiseLastException;
    Writeln('not reached');
  end;
  Writeln('not reached either');
end;

begin
  RaiseLastException;
  Writeln('nothing recorded, nothing raised');
  try
    Inner;
  except
    Writeln('outer got ' + ExceptionToString(ExceptionType, ExceptionParam) + ', code ' +
      IntToStr(Ord(ExceptionType)));
  end;
  try
    try
      RaiseException(ErMathError, '');
    except
      Writeln('first handler: ' + ExceptionToString(ExceptionType, ExceptionParam));
      RaiseLastException;
    end;
  except
    Writeln('second handler: ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  Writeln('end');
end.
