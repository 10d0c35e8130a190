program IntegerExpressions;
// Integer expression statements in the shapes the fast path runs on registers, and the cases where it
// has to hand them back: operands of other widths, pointers, a zero divisor, an index out of range, more
// temporaries than it holds, host calls among them.
type
  TPoint = record
    X, Y, Z: Integer;
  end;
var
  I, S, T: Integer;
  C, D: Cardinal;
  B: Byte;
  W: Word;
  P: TPoint;
  A: array of Integer;

procedure Bump(var V: Integer; var Small: Byte; Step: Integer);
begin
  V := (V + Step * 3) mod 1000003;
  Small := Small + Step;
  V := V + Small;
end;

function Mix(X, Y: Integer): Integer;
begin
  Result := X * 7 - Y div 3;
end;

function Depth(N: Integer): Integer;
begin
  if N < 1 then Result := 0 else Result := Depth(N - 1) + N mod 7;
end;

begin
  S := 0;
  I := 0;
  T := 1;
  repeat
    I := I + 1;
    T := (T * 5 + I) mod 65521;
    S := (S + I * 3 - T) mod 1000003;
    S := S - 7;
  until I >= 300;
  Writeln('loop ' + IntToStr(S) + ' ' + IntToStr(T));

  B := 200;
  W := 65000;
  T := B + W * 2 - I;
  B := B + 100;
  W := W + B * 1000;
  Writeln('widths ' + IntToStr(T) + ' ' + IntToStr(B) + ' ' + IntToStr(W));

  C := 4000000000;
  D := 7;
  C := C div D + C mod 10;
  T := -7;
  T := T div 2 + T mod 3 + (T shr 28) + (T shl 3);
  Writeln('signs ' + IntToStr(C) + ' ' + IntToStr(T));

  T := ((((I + 1) * (I + 2)) - ((I + 3) * (I + 4))) + (((I + 5) * (I + 6)) - ((I + 7) * ((I + 8) - (I + 9)))));
  Writeln('deep ' + IntToStr(T));

  P.X := 1;
  P.Y := 2;
  P.Z := 3;
  for I := 1 to 50 do
  begin
    P.X := (P.X + I mod 7) mod 1000;
    P.Z := (P.Z + P.X * P.Y) mod 10007;
  end;
  Writeln('fields ' + IntToStr(P.X) + ' ' + IntToStr(P.Z));

  SetArrayLength(A, 10);
  for I := 0 to 9 do A[I] := I * I + 1;
  S := 0;
  for I := 0 to 9 do S := (S + A[I] * 2) mod 97;
  Writeln('array ' + IntToStr(S));

  S := 5;
  B := 250;
  for I := 1 to 20 do Bump(S, B, I);
  Writeln('var params ' + IntToStr(S) + ' ' + IntToStr(B));
  Writeln('calls ' + IntToStr(Mix(S + 1, I * 2)) + ' ' + IntToStr(Depth(40)));

  T := 0;
  try
    S := (S + 1) div T;
    Writeln('not reached');
  except
    Writeln('divided by zero, S still ' + IntToStr(S));
  end;
  try
    I := 12;
    S := (S + A[I]) mod 5;
    Writeln('not reached');
  except
    Writeln('index out of range, S still ' + IntToStr(S));
  end;
  T := -2147483647 - 1;
  try
    S := (T + 0) div (-1);
    Writeln('not reached');
  except
    Writeln('overflow, S still ' + IntToStr(S));
  end;
  S := (S + 1) div T;
  Writeln('after the error ' + IntToStr(S));
end.
