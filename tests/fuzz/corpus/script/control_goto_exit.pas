program GotoExit;
// GOTO backwards and forwards within the main block and inside a loop body; EXIT leaves a procedure, and
// in the main block it ends the script normally (no error line).
label
  again, done, skip;
var
  n: Integer;

procedure Early(x: Integer);
begin
  if x > 1 then exit;
  Writeln('early ' + IntToStr(x));
end;

begin
  n := 0;
again:
  n := n + 1;
  if n < 3 then goto again;
  Writeln('looped to ' + IntToStr(n));
  goto done;
  Writeln('skipped');
done:
  for n := 1 to 3 do
  begin
    if n = 2 then goto skip;
    Writeln('loop ' + IntToStr(n));
  skip:
  end;
  Early(1);
  Early(2);
  Writeln('before exit');
  exit;
  Writeln('after exit');
end.
