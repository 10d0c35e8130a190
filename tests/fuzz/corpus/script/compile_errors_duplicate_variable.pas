var
  count: Integer;
  count: string;
begin
  count := 1;
end.
