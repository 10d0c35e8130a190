program TryFinally;
var I, S, C: integer;
begin
  S := 0;
  C := 0;
  for I := 1 to 1000000 do
    try
      S := (S + I) mod 1000003;
    finally
      C := C + 1;
    end;
  Writeln(IntToStr(S) + ' ' + IntToStr(C));
end.
