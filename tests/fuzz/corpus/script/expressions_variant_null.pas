program VariantNull;
// A Null variant equals only another Null; it is unequal to any value, and ordering it is an error.
var
  v, w: Variant;
  b: Boolean;
begin
  v := Null;
  w := Null;
  if v = w then Writeln('null = null');
  if v <> 5 then Writeln('null <> 5');
  if v = 5 then Writeln('wrong');
  w := 5;
  if w = 5 then Writeln('5 = 5');
  b := w > 3;
  if b then Writeln('5 > 3');
  try
    if v < 5 then Writeln('unreachable');
    Writeln('not reached');
  except
    Writeln('ordering a null: ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
end.
