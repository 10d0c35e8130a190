program WhileRepeat;
// CONTINUE in WHILE tests the condition again; in REPEAT it goes back to the first statement of the body
// without testing the UNTIL condition.
var
  i: Integer;
begin
  i := 0;
  while i < 10 do
  begin
    i := i + 1;
    if i mod 2 = 0 then continue;
    if i > 7 then break;
    Writeln('odd ' + IntToStr(i));
  end;
  Writeln('while ended at ' + IntToStr(i));

  i := 0;
  repeat
    i := i + 1;
    if i < 10 then continue;
  until true;
  Writeln('repeat with continue ran to ' + IntToStr(i));

  i := 0;
  repeat
    i := i + 1;
    if i = 3 then break;
  until i >= 100;
  Writeln('repeat with break stopped at ' + IntToStr(i));

  i := 5;
  repeat
    i := i - 1;
  until i <= 0;
  Writeln('countdown ended at ' + IntToStr(i));

  while False do Writeln('never');
  Writeln('done');
end.
