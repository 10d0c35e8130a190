program StringOperations;
// Strings held by variables, temporaries and elements (not constants) assigned to each other, compared
// with every operator and appended, a string to itself included; a string doubled until the memory
// budget stops it; and integer comparisons whose result lands in a Boolean, with signed and unsigned
// operands.
var
  A, B, S: string;
  Words: array of string;
  W: Longword;
  I, K: Integer;
  Flag: Boolean;

function Twice(X: string): string;
begin
  Result := X;
  Result := Result + Result;
end;

function Code(X: string): string;
var
  J: Integer;
begin
  Result := '';
  for J := 1 to Length(X) do Result := Result + IntToStr(Ord(X[J])) + '.';
end;

procedure Order(L, R: string);
var
  T: string;
begin
  T := '';
  if L = R then T := T + '=';
  if L <> R then T := T + '#';
  if L < R then T := T + '<';
  if L <= R then T := T + 'l';
  if L > R then T := T + '>';
  if L >= R then T := T + 'g';
  Writeln(Code(L) + ' ' + T + ' ' + Code(R));
end;

begin
  A := 'ab';
  B := A;
  A := A;
  A := A + A;
  B := B + Twice(B) + B;
  Writeln(A + ' ' + B);
  Order(A, B);
  Order(B, A);
  Order(A, A);
  Order('', A);
  Order(A + #0, A);
  Order(#200, 'z');
  Order(Twice('x'), 'xx');
  Flag := Twice(A) = A + A;
  if Flag then Writeln('twice equal');
  Flag := Twice(A) < Twice(B);
  if not Flag then Writeln('twice not less');

  SetArrayLength(Words, 3);
  Words[0] := A;
  Words[1] := Words[0];
  Words[1] := Words[1] + Words[1];
  Words[2] := Words[1] + Words[0];
  Words[0] := Words[0];
  for K := 0 to 2 do Order(Words[K], Words[(K + 1) mod 3]);
  S := Words[2];
  Words[2] := '';
  Writeln(S + '|' + Words[2] + '|' + Words[1]);

  W := 4000000000;
  I := -1;
  Flag := W > I;
  if Flag then Writeln('unsigned left above');
  Flag := I < 3;
  if Flag then Writeln('signed left below');
  Flag := (I <> 0) and (W >= 5);
  if Flag then Writeln('both');

  // Doubling until the run's memory runs out, where a budget is set.
  S := 'seed';
  for K := 1 to 12 do
  begin
    S := S + S;
    Writeln(IntToStr(Length(S)));
  end;
  Writeln('done');
end.
