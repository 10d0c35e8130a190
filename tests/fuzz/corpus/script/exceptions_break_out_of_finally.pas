program BreakOutOfFinally;
// BREAK out of a protected block runs its finally block once on the way out, and leaves no handler
// behind: a later error ends the run instead of going back into the old finally block.
var
  i: Integer;
begin
  for i := 1 to 3 do
    try
      if i = 2 then break;
      Writeln('body ' + IntToStr(i));
    finally
      Writeln('finally ' + IntToStr(i));
    end;
  Writeln('after, i = ' + IntToStr(i));
  i := i div 0;
  Writeln('not reached');
end.
