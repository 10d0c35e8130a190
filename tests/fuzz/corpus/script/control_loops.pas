program Loops;
// FOR leaves its variable at the first value that failed the test, and re-reads its limit on every pass.
var
  i, n, total: Integer;
begin
  total := 0;
  for i := 1 to 5 do total := total + i;
  Writeln('sum 1..5 = ' + IntToStr(total) + ', i after = ' + IntToStr(i));

  for i := 3 downto 1 do Writeln('down ' + IntToStr(i));
  Writeln('i after downto = ' + IntToStr(i));

  for i := 1 to 0 do Writeln('never');
  Writeln('i after empty loop = ' + IntToStr(i));

  n := 6;
  total := 0;
  for i := 1 to n do
  begin
    n := n - 1;
    total := total + 1;
  end;
  Writeln('passes with a shrinking limit = ' + IntToStr(total) + ', i = ' + IntToStr(i));

  total := 0;
  for i := 1 to 3 do
    for n := 1 to 3 do
    begin
      if n > i then break;
      total := total + 1;
    end;
  Writeln('nested pairs = ' + IntToStr(total));

  total := 0;
  for i := 1 to 10 do
  begin
    if i mod 3 <> 0 then continue;
    total := total + i;
  end;
  Writeln('multiples of 3 up to 10 sum to ' + IntToStr(total) + ', i = ' + IntToStr(i));
end.
