program NestedJumps;
// A jump out of nested protected blocks runs every finally block it leaves, the inner one first; a
// jump that stays inside a protected block (a loop within it) leaves that block open.
var
  i, j, count: Integer;
begin
  for i := 1 to 2 do
    try
      try
        Writeln('inner body ' + IntToStr(i));
        break;
      finally
        Writeln('inner finally');
      end;
    finally
      Writeln('outer finally');
    end;

  try
    for j := 1 to 3 do
      try
        if j = 2 then break;
        Writeln('loop body ' + IntToStr(j));
      finally
        Writeln('loop finally ' + IntToStr(j));
      end;
    Writeln('still protected');
    j := j div 0;
  except
    Writeln('caught by the outer block: ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;

  // CONTINUE in REPEAT goes back to the TRY itself, which opens its block afresh on every pass.
  count := 0;
  repeat
    try
      count := count + 1;
      if count < 3 then continue;
      Writeln('pass ' + IntToStr(count));
    finally
      Writeln('finally of pass ' + IntToStr(count));
    end;
  until count >= 3;

  for i := 1 to 2 do
    try
      Writeln('try ' + IntToStr(i));
    finally
      if i = 1 then continue;
      Writeln('finally runs to its end ' + IntToStr(i));
    end;
  i := 0;
  i := 5 div i;
end.
