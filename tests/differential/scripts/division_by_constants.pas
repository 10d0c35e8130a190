program DivisionByConstants;
// Division and remainder by constants, which the fast path does by multiplying: dividends of both
// signs and at the ends of the range, signed and unsigned, divisors small, large, powers of two,
// negative, 1 and -1, and the cases that fail (a zero divisor, the lowest integer divided by -1).
var
  N, I, A, B, C, D, E, F: Integer;
  U, V, W: Cardinal;
  K: array of Integer;
  L: array of Cardinal;

procedure Show(X, P, Q, R, S, T, Y: Integer);
begin
  Writeln(IntToStr(X) + ': ' + IntToStr(P) + ' ' + IntToStr(Q) + ' ' + IntToStr(R) + ' ' + IntToStr(S) + ' ' +
    IntToStr(T) + ' ' + IntToStr(Y));
end;

begin
  SetArrayLength(K, 14);
  K[0] := 0; K[1] := 1; K[2] := -1; K[3] := 6; K[4] := -6; K[5] := 7; K[6] := -7; K[7] := 1000002;
  K[8] := -1000003; K[9] := 2147483647; K[10] := -2147483647 - 1; K[11] := -2147483647;
  K[12] := 65535; K[13] := -65536;
  for I := 0 to 13 do
  begin
    N := K[I];
    A := (N + 0) div 7 + (N + 0) mod 7 * 100;
    B := (N - 0) div (-3) * 10 + (N - 0) mod (-3);
    C := (N + 0) div 1000003 + (N + 0) mod 1000003;
    D := (N + 0) div 65536 - (N + 0) mod 65536;
    E := (N + 0) div 2147483647 + (N + 0) mod 2147483647;
    F := (N + 0) div 1 + (N + 0) mod 1 + (N + 0) div (-1 * 2) + (N + 0) mod 2;
    Show(N, A, B, C, D, E, F);
    A := (N + 0) div (-2147483647 - 1) + (N + 0) mod (-2147483647 - 1);
    B := (N * 3 + 1) div 10 mod 9;
    Writeln('  ' + IntToStr(A) + ' ' + IntToStr(B));
  end;

  SetArrayLength(L, 7);
  L[0] := 0; L[1] := 1; L[2] := 4294967295; L[3] := 2147483648; L[4] := 2147483647; L[5] := 1000003;
  L[6] := 3000000001;
  for I := 0 to 6 do
  begin
    U := L[I];
    V := (U + 0) div 7 + (U + 0) mod 7;
    W := (U + 0) div 4294967295 + (U + 0) mod 4294967295 + (U + 0) div 2147483648 + (U + 0) mod 65536;
    Writeln(IntToStr(I) + ': ' + IntToStr(V) + ' ' + IntToStr(W) + ' ' + IntToStr((U + 0) div 1 + (U + 0) mod 3));
  end;

  N := 5;
  try
    A := (N + 1) div 0;
    Writeln('not reached');
  except
    Writeln('divided by zero, A still ' + IntToStr(A));
  end;
  try
    A := (N + 1) mod 0;
    Writeln('not reached');
  except
    Writeln('remainder by zero, A still ' + IntToStr(A));
  end;
  N := -2147483647 - 1;
  try
    A := (N + 0) div (-1);
    Writeln('not reached');
  except
    Writeln('overflow, A still ' + IntToStr(A));
  end;
  try
    A := (N + 0) mod (-1);
    Writeln('remainder ' + IntToStr(A));
  except
    Writeln('remainder overflow, A still ' + IntToStr(A));
  end;
end.
