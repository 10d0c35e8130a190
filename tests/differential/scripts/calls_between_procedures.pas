program CallsBetweenProcedures;
// Calls of other procedures and of the procedure itself from loops and recursions: var parameters that
// name the same variable twice, a global and a local, results written through a var parameter, a
// procedure reached with Integer and Byte arguments in turn, errors raised deep in a recursion and caught
// a few frames up or not at all, and Writeln inside callees so that a pause falls between a call and its
// return. The call-depth and cell-limit sweeps stop the recursions at every level.
var
  I, A, B, Total: Integer;
  Small: Byte;

procedure Step(var X: Integer; var Y: Integer; D: Integer);
begin
  X := (X + D) mod 1009;
  Y := Y + X mod 7;
end;

// X and Y may be the same variable.
procedure Twice(var X: Integer; var Y: Integer);
begin
  X := X + 1;
  Y := Y * 2;
end;

function Sum(N: Integer; var Acc: Integer): Integer;
begin
  Acc := Acc + N;
  if N <= 0 then Result := Acc else Result := Sum(N - 1, Acc) + 1;
end;

function Widen(V: Byte): Integer;
begin
  Result := V + 1000;
end;

// Fails with a division by zero at the bottom of the recursion.
function Fall(N: Integer): Integer;
var Z: Integer;
begin
  Z := N;
  if N = 0 then Result := 10 div Z else Result := Fall(N - 1) + 1;
end;

function Catch(N: Integer): Integer;
begin
  try
    Result := Fall(N);
  except
    Result := -N;
  end;
end;

function Talk(N: Integer): Integer;
begin
  Writeln('talk ' + IntToStr(N));
  if N = 0 then Result := 0 else Result := Talk(N - 1) + N;
end;

function Fib(N: Integer): Integer;
begin
  if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2);
end;

// A base case storing a constant, and a tail subtracting one call's result from another's.
function Leaves(N: Integer): Integer;
begin
  if N <= 1 then Result := 1 else Result := Leaves(N - 1) - Leaves(N - 3);
end;

// Recursion whose calls, after a shallow run has filled the cell cache, go deeper than any before:
// under the cell limit it stops while the cache still holds cells.
function Deep(N: Integer): Integer;
begin
  if N < 1 then Result := N else Result := Deep(N - 1) + 1;
end;

procedure Local;
var L: Integer;
begin
  L := 3;
  Twice(L, L);
  Twice(L, A);
  Twice(A, L);
  Writeln('local ' + IntToStr(L) + ' ' + IntToStr(A));
end;

begin
  A := 0;
  B := 0;
  for I := 1 to 300 do
    Step(A, B, I);
  Writeln(IntToStr(A) + ' ' + IntToStr(B));
  for I := 1 to 50 do
    Step(A, A, I);
  Writeln(IntToStr(A));
  for I := 1 to 10 do
    Twice(B, B);
  Writeln(IntToStr(B));
  Local;
  Total := 0;
  Writeln(IntToStr(Sum(40, Total)) + ' ' + IntToStr(Total));
  Small := 200;
  Total := 0;
  for I := 1 to 20 do
  begin
    Total := Total + Widen(Small) + Widen(I);
    Small := Small + 3;
  end;
  Writeln(IntToStr(Total));
  Writeln(IntToStr(Fib(15)));
  Writeln(IntToStr(Leaves(16)));
  Writeln(IntToStr(Deep(4) + Deep(60)));
  Writeln(IntToStr(Catch(25)));
  Writeln(IntToStr(Talk(6)));
  Writeln(IntToStr(Fall(30)));
end.
