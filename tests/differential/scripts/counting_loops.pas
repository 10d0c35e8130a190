program CountingLoops;
// For loops, whose jump back and test the fast path runs as one: up and down, on signed, unsigned and
// narrow counters, bounds at the ends of the range, a loop left from inside a try block, a body that
// changes its counter, and a loop whose test fails on the way (an error in a finally block after it).
var
  I, S, N: Integer;
  C: Cardinal;
  B: Byte;

function Rounds(First, Last: Integer): Integer;
var J: Integer;
begin
  Result := 0;
  for J := First to Last do Result := Result + 1;
end;

begin
  S := 0;
  for I := 1 to 100 do S := S + I;
  Writeln('up ' + IntToStr(S) + ' ' + IntToStr(I));
  S := 0;
  for I := 100 downto -5 do S := S + I;
  Writeln('down ' + IntToStr(S) + ' ' + IntToStr(I));
  S := 0;
  for C := 4294967290 to 4294967294 do S := S + 1;
  Writeln('cardinal ' + IntToStr(S));
  S := 0;
  for B := 250 to 254 do S := S + B;
  Writeln('byte ' + IntToStr(S));
  S := 0;
  for I := 2147483640 to 2147483646 do S := S + 1;
  Writeln('high ' + IntToStr(S));
  S := 0;
  for I := -2147483647 downto -2147483647 do S := S + 1;
  Writeln('low ' + IntToStr(S));
  Writeln('empty ' + IntToStr(Rounds(5, 4)) + ' ' + IntToStr(Rounds(-3, 3)));
  S := 0;
  for I := 1 to 50 do
  begin
    if I mod 7 = 0 then I := I + 3;
    S := S + I;
  end;
  Writeln('changed ' + IntToStr(S));
  N := 0;
  try
    for I := 1 to 1000 do
    begin
      N := N + 1;
      if N = 17 then Break;
    end;
    Writeln('broke at ' + IntToStr(N));
    for I := 1 to 1000 do
      try
        N := N + 1;
        if N = 40 then Exit;
      finally
        S := S + 1;
      end;
  finally
    Writeln('left at ' + IntToStr(N) + ' ' + IntToStr(S));
  end;
end.
