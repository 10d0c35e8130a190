program RecursionReturns;
// Recursions that end in Result := F(A) op F(B), whose last Pop and Return give their cells back
// together: with a Writeln at the bottom, so that a pause falls between a call and its return; with an
// error at the bottom, caught a few frames up in another procedure or not at all; and with operations
// other than the sum. The cell-limit, memory-budget and call-depth sweeps stop them at every level.
var
  Leaves: Integer;

function Chatty(N: Integer): Integer;
begin
  if N < 2 then begin
    Result := N;
    Leaves := Leaves + 1;
    if Leaves mod 5 = 0 then Writeln('leaf ' + IntToStr(Leaves));
  end else
    Result := Chatty(N - 1) + Chatty(N - 2);
end;

function Breaks(N: Integer; Z: Integer): Integer;
begin
  if N < 2 then Result := 100 div Z else Result := Breaks(N - 1, Z) + Breaks(N - 2, Z - 1);
end;

function Guarded(N: Integer; Z: Integer): Integer;
begin
  try
    Result := Breaks(N, Z);
  except
    Result := -1;
  end;
end;

function Differ(N: Integer): Integer;
begin
  if N < 3 then Result := N else Result := Differ(N - 1) - Differ(N - 3);
end;

function Mix(N: Integer): Integer;
begin
  if N <= 1 then Result := 7 else Result := Mix(N - 1) xor Mix(N - 2);
end;

begin
  Leaves := 0;
  Writeln(IntToStr(Chatty(11)));
  Writeln(IntToStr(Guarded(8, 40)) + ' ' + IntToStr(Guarded(8, 3)));
  Writeln(IntToStr(Differ(20)) + ' ' + IntToStr(Mix(12)));
  Writeln(IntToStr(Breaks(6, 2)));
end.
