program StringBuild;
var R, I, Total: integer; S: string;
begin
  Total := 0;
  for R := 1 to 200 do
  begin
    S := '';
    for I := 1 to 1000 do
      S := S + IntToStr(I) + ',';
    Total := Total + Length(S);
  end;
  Writeln(IntToStr(Total));
end.
