begin
  Writeln('before');
  RaiseException(erCustomError, 'abc');
  Writeln('after');
end.
