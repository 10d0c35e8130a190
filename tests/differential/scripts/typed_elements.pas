program TypedElements;
// Elements of arrays and records in runs of integer statements, where the array, the record and the
// index are variables of known types: locals, globals and parameters, an array resized between
// rounds, and an index that runs past the end (Out Of Range from inside the run).
type
  TTriple = record
    A, B, C: Integer;
  end;
var
  G: array of Integer;
  T: TTriple;
  I, S: Integer;

function SumLocal(N: Integer): Integer;
var L: array of Integer; K: Integer;
begin
  SetArrayLength(L, N);
  for K := 0 to N - 1 do
    L[K] := K * K + N;
  Result := 0;
  for K := 0 to N - 1 do
    Result := (Result + L[K]) mod 1000;
end;

procedure Spread(var P: TTriple; D: Integer);
begin
  P.A := P.A + D;
  P.B := P.B + P.A mod 7;
  P.C := (P.C + P.B) * 3 mod 1009;
end;

begin
  for I := 1 to 3 do
  begin
    SetArrayLength(G, I * 4);
    S := 0;
    for S := 0 to I * 4 - 1 do
      G[S] := S + I;
    S := 0;
    for T.A := 0 to I * 4 - 1 do
      S := S + G[T.A] * 2;
    Writeln('round ' + IntToStr(I) + ' ' + IntToStr(S) + ' ' + IntToStr(SumLocal(I + 5)));
  end;
  T.A := 1;
  T.B := 2;
  T.C := 3;
  for I := 1 to 20 do
    Spread(T, I);
  Writeln('record ' + IntToStr(T.A) + ' ' + IntToStr(T.B) + ' ' + IntToStr(T.C));
  S := 0;
  for I := 0 to 20 do
    S := S + G[I];
  Writeln('not reached ' + IntToStr(S));
end.
