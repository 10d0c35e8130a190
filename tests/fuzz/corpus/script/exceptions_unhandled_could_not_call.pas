var
  i: Integer;
begin
  i := GetArrayLength(i);
end.
