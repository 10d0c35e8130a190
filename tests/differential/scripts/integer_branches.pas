program IntegerBranches;
// Every comparison of two Integers as an `if` test, in a procedure proven to hold Integers only, with
// operands below, equal to and above each other, at the ends of the range and across zero, where a
// wrong sign or a comparison taken for another would show; `not` turns the branch around.
var
  Values: array of Integer;
  I, J, Hits: Integer;

function Score(A: Integer; B: Integer): Integer;
begin
  Result := 0;
  if A < B then Result := Result + 1;
  if A <= B then Result := Result + 2;
  if A > B then Result := Result + 4;
  if A >= B then Result := Result + 8;
  if A = B then Result := Result + 16;
  if A <> B then Result := Result + 32;
  if not (A < B) then Result := Result + 64;
  if not (A = B) then Result := Result + 128;
  if A < 0 then Result := Result + 256;
  if 0 <= A then Result := Result + 512;
end;

// A recursion whose base case is a test against a constant of each kind.
function Down(N: Integer; K: Integer): Integer;
begin
  if K = 0 then begin
    if N <= 0 then Result := 0 else Result := Down(N - 1, K) + 1;
  end else if K = 1 then begin
    if N > 0 then Result := Down(N - 2, K) + 1 else Result := N;
  end else begin
    if N <> 0 then Result := Down(N - 1, K) + 2 else Result := 0;
  end;
end;

begin
  SetArrayLength(Values, 9);
  Values[0] := -2147483647 - 1;
  Values[1] := -2147483647;
  Values[2] := -1;
  Values[3] := 0;
  Values[4] := 1;
  Values[5] := 2;
  Values[6] := 1000;
  Values[7] := 2147483646;
  Values[8] := 2147483647;
  Hits := 0;
  for I := 0 to 8 do
    for J := 0 to 8 do
      Hits := Hits * 31 + Score(Values[I], Values[J]);
  Writeln(IntToStr(Hits));
  Writeln(IntToStr(Score(5, 5)) + ' ' + IntToStr(Score(-5, 5)) + ' ' + IntToStr(Score(5, -5)));
  Writeln(IntToStr(Down(30, 0)) + ' ' + IntToStr(Down(31, 1)) + ' ' + IntToStr(Down(12, 2)));
end.
