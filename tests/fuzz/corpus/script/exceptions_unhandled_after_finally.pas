begin
  try
    Writeln('body');
    RaiseException(erCustomError, 'boom');
  finally
    Writeln('cleanup');
  end;
  Writeln('not reached');
end.
