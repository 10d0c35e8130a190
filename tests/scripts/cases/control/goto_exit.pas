program GotoExit;
// GOTO backwards and forwards within the main block; EXIT leaves a procedure, and in the main block it
// ends the script normally (no error line).
label
  again, done;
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
  Early(1);
  Early(2);
  Writeln('before exit');
  exit;
  Writeln('after exit');
end.
