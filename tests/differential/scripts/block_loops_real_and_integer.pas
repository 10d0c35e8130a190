program BlockLoopsRealAndInteger;
// Loops whose whole body is one run of real or integer statements, which the fast path runs round
// after round on registers: errors in the middle of the loop (overflow, a zero divisor, an index out
// of range), names that are one variable (var parameters, the counter passed by reference), a limit
// the body changes, counters read as reals, and elements that are not Integers.
type
  TPair = record
    A, B: Integer;
  end;
var
  T: TPair;
  I, K, N, S: Integer;
  U: Cardinal;
  X, Y, Z, Big: Double;
  G: array of Integer;
  D: array of Double;
  B: array of Byte;

procedure Twice(var A, C: Double; Rounds: Integer);
var J: Integer;
begin
  for J := 1 to Rounds do
  begin
    A := A + 1.5;
    C := C * 2.0 - A;
  end;
end;

procedure AddCounter(var A: Integer);
begin
  for I := 1 to 6 do
    S := S * 3 + A;
end;

procedure Shrink(var Limit, Total: Integer);
var J: Integer;
begin
  J := 0;
  while J < Limit do
  begin
    J := J + 1;
    Limit := Limit - 1;
    Total := Total + J * Limit;
  end;
end;

begin
  // A counter read as a real, counting down, and a body of three statements.
  X := 2.5;
  Y := 3.0;
  Z := 0.0;
  for I := 40 downto 1 do
  begin
    Z := Z + Y / I;
    X := X / 1.0000003 + 0.25;
    Y := (Y + X) / Y;
  end;
  Writeln('reals ' + FloatToStr(X) + ' ' + FloatToStr(Y) + ' ' + FloatToStr(Z) + ' ' + IntToStr(I));

  // A sum whose exact value is a tie once rounded to Extended (1 + 2^-53 + 2^-70, which goes down to
  // 1), in every round: rounded once it would go up, and the count of rounds shows in Z.
  Y := 1.0;
  for I := 1 to 53 do Y := Y / 2.0;
  X := Y;
  for I := 1 to 17 do X := X / 2.0;
  Y := Y + X;
  Z := 0.0;
  Big := 1.0;
  for I := 1 to 50 do
  begin
    X := Big + Y;
    Z := Z + X - Big;
    Big := Big * 1.0000001 + Y;
  end;
  Writeln('ties ' + FloatToStr(Z * 4503599627370496.0) + ' ' + FloatToStr(Big));

  // Overflow in round 31: the rounds before it stay stored, the counter where it stopped.
  Big := 10000000000.0;
  try
    for I := 1 to 100 do
      Big := Big * 10000000000.0;
    Writeln('not reached');
  except
    Writeln('overflow at ' + IntToStr(I) + ' ' + FloatToStr(Big));
  end;

  // Division by a counter that reaches zero.
  Z := 0.0;
  try
    for I := -4 to 4 do
      Z := Z + 1.0 / I;
    Writeln('not reached');
  except
    Writeln('real zero divisor at ' + IntToStr(I) + ' ' + FloatToStr(Z));
  end;

  // An integer zero divisor in a while loop, whose test reads what the body writes.
  K := 0;
  S := 0;
  try
    while K < 10 do
    begin
      K := K + 1;
      S := S + 100 div (6 - K);
    end;
    Writeln('not reached');
  except
    Writeln('integer zero divisor at ' + IntToStr(K) + ' ' + IntToStr(S));
  end;

  // While loops whose body counts the variable tested, up, down, by more than one, and an unsigned
  // counter down to its lowest value.
  K := 0;
  S := 0;
  while K < 37 do
  begin
    S := S * 3 + K;
    K := K + 1;
  end;
  while K > -5 do
  begin
    K := K - 1;
    S := S xor K;
  end;
  while K <> 45 do
  begin
    K := K + 5;
    S := S + K;
  end;
  U := 20;
  while U >= 1 do
  begin
    U := U - 1;
    S := S + U;
  end;
  Writeln('while ' + IntToStr(K) + ' ' + IntToStr(S) + ' ' + IntToStr(U));

  // A limit the body changes, by its own name and through a var parameter.
  N := 30;
  S := 0;
  for I := 1 to N do
    N := N - 1;
  Writeln('limit ' + IntToStr(I) + ' ' + IntToStr(N));
  N := 20;
  S := 0;
  Shrink(N, S);
  Writeln('shrunk ' + IntToStr(N) + ' ' + IntToStr(S));
  Shrink(S, S);
  Writeln('shrunk alike ' + IntToStr(S));

  // Var parameters naming one variable, and two.
  X := 1.0;
  Y := 1.0;
  Twice(X, Y, 6);
  Writeln('two names ' + FloatToStr(X) + ' ' + FloatToStr(Y));
  Twice(X, X, 6);
  Writeln('one name ' + FloatToStr(X));

  // The counter itself passed by reference and read in the body.
  S := 0;
  AddCounter(I);
  Writeln('counter by reference ' + IntToStr(S) + ' ' + IntToStr(I));

  // Elements of other types than Integer, and an index that runs past the end in a written element.
  SetArrayLength(D, 8);
  SetArrayLength(B, 8);
  SetArrayLength(G, 8);
  for I := 0 to 7 do
    D[I] := I * 1.5 + 0.25;
  for I := 0 to 7 do
    B[I] := I * 40 + 7;
  S := 0;
  for I := 0 to 7 do
    S := S + B[I];
  Z := 0.0;
  for I := 0 to 7 do
    Z := Z * 0.5 + D[I];
  Writeln('elements ' + IntToStr(S) + ' ' + FloatToStr(Z));
  // Record fields, an element whose index no round changes, and one whose index the body moves.
  T.A := 1;
  T.B := 2;
  for I := 1 to 30 do
  begin
    T.A := T.A + I;
    T.B := (T.B * 3 + T.A) mod 1000;
  end;
  K := 3;
  G[K] := 1;
  for I := 1 to 20 do
    G[K] := (G[K] * 2 + I) mod 10007;
  for I := 1 to 4 do
  begin
    G[K] := G[K] + T.B;
    K := K + 1;
  end;
  Writeln('fields ' + IntToStr(T.A) + ' ' + IntToStr(T.B) + ' ' + IntToStr(G[3]) + ' ' + IntToStr(G[6]) +
    ' ' + IntToStr(K));
  try
    for I := 0 to 20 do
      G[I] := I * 3 + 1;
    Writeln('not reached');
  except
    Writeln('written past the end at ' + IntToStr(I) + ' ' + IntToStr(G[7]));
  end;
  S := 0;
  for I := 0 to 20 do
    S := S + G[I];
  Writeln('not reached ' + IntToStr(S));
end.
