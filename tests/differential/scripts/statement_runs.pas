program StatementRuns;
// Runs of integer and Double statements that the fast path takes as one block, where two names may be
// one variable: variables passed by reference twice, an element whose index is such a variable.
var
  K, M, S: Integer;
  X, Y: Double;
  A: array of Integer;
  P: array of Double;

procedure Twice(var U, V: Integer);
begin
  U := U + 1;
  V := V * 2;
  U := U + V;
  V := V - U * 3;
end;

procedure Indexed(var I, J: Integer);
begin
  A[J] := A[J] + 5;
  I := I + 1;
  A[J] := A[J] * 2 + I;
  S := S + A[J];
end;

procedure Reals(var U, V: Double; var I: Integer);
begin
  U := U * 1.5 + V;
  V := V - U / 4.0;
  P[I] := P[I] + U;
  I := I + 1;
  P[I] := P[I] - V;
end;

begin
  K := 3;
  M := 4;
  Twice(K, M);
  Writeln('distinct ' + IntToStr(K) + ' ' + IntToStr(M));
  K := 3;
  Twice(K, K);
  Writeln('same ' + IntToStr(K));

  SetArrayLength(A, 10);
  for K := 0 to 9 do A[K] := K;
  S := 0;
  K := 2;
  M := 5;
  Indexed(K, M);
  Writeln('indexed ' + IntToStr(K) + ' ' + IntToStr(M) + ' ' + IntToStr(A[5]) + ' ' + IntToStr(S));
  K := 2;
  Indexed(K, K);
  Writeln('indexed same ' + IntToStr(K) + ' ' + IntToStr(A[2]) + ' ' + IntToStr(A[3]) + ' ' + IntToStr(S));

  SetArrayLength(P, 4);
  X := 1.0;
  Y := 2.0;
  K := 0;
  Reals(X, Y, K);
  Writeln('reals ' + FloatToStr(X) + ' ' + FloatToStr(Y) + ' ' + FloatToStr(P[0]) + ' ' + FloatToStr(P[1]));
  Reals(X, X, K);
  Writeln('reals same ' + FloatToStr(X) + ' ' + FloatToStr(P[1]) + ' ' + FloatToStr(P[2]));

  // A run of statements whose later part fails: nothing of the run may be lost or done twice.
  S := 10;
  M := 0;
  try
    K := K + 1;
    S := S + K;
    S := S div M;
    Writeln('not reached');
  except
    Writeln('divided by zero, K ' + IntToStr(K) + ' S ' + IntToStr(S));
  end;
  try
    K := 7;
    S := S + 1;
    M := A[K + 5];
    Writeln('not reached');
  except
    Writeln('out of range, K ' + IntToStr(K) + ' S ' + IntToStr(S));
  end;
end.
