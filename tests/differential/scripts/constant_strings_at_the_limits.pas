program ConstantStringsAtTheLimits;
// Long string constants compared while the run holds the most it ever holds (the comparisons stand in
// a procedure with locals of its own), so that somewhere in a sweep of the memory budget or the cell
// limit the comparison itself is what runs out: the constant takes a cell and its bytes for as long as
// the comparison lasts. The same for constants passed to a call. Then an append of a constant, and
// everything let go again.
var
  S, T: string;
  K, Hits: Integer;
  Parts: array of string;

// A loop's test of a string against a constant, one frame deeper, so that the test is the peak.
procedure Spin(var Total: Integer);
var
  A, B, C, D, E, F: Integer;
begin
  B := 1; C := 2; D := 3; E := 4; F := B + C + D + E;
  A := 0;
  while S <> 'A loop runs while the text is not this long constant: ' + 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz' do
  begin
    A := A + F;
    if A > 20 then break;
  end;
  Total := Total + A;
end;

procedure Probe(var Total: Integer);
var
  A, B, C, D, E, F: Integer;
begin
  A := 1; B := 2; C := 3; D := 4; E := 5; F := A + B + C + D + E;
  if S = 'The first long constant, never equal to the text built: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' then Total := Total + 1;
  if 'A second long constant, compared from the left: yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy' > S then Total := Total + F;
  if S <> '' then Total := Total + 4;
  Spin(Total);
  // String constants passed to a call: each argument's cell and the constant's, then the new string.
  Total := Total + Pos('y', 'Passed as an argument, a new string each time: ' + 'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy');
end;

begin
  Hits := 0;
  for K := 1 to 12 do
  begin
    SetArrayLength(Parts, K);
    Parts[K - 1] := S + 'abcdefgh';
    S := Parts[K - 1];
    Probe(Hits);
  end;
  T := S + '.';
  T := T + 'end';
  SetArrayLength(Parts, 0);
  S := '';
  Writeln(IntToStr(Hits) + ' ' + IntToStr(Length(T)));
end.
