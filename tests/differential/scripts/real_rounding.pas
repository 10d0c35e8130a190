program RealRounding;
// Double arithmetic whose exact results lie at or near halfway between two Doubles, where rounding to
// Extended first decides the last bit, and some that do not; every result is folded bit by bit into a
// checksum, so a last bit that differs shows.
var
  I, J, Check: Integer;
  X, Y, Tiny, Half, Third: Double;

procedure Mix(V: Double);
var
  F: Double;
  H: Integer;
  K: Integer;
begin
  if V < 0.0 then V := -V;
  // Scaled by powers of two into 1 .. 2, exactly, then taken apart 20 bits at a time.
  K := 0;
  while V >= 2.0 do begin V := V / 2.0; K := K + 1; end;
  while (V < 1.0) and (V > 0.0) do begin V := V * 2.0; K := K - 1; end;
  F := (V - 1.0) * 1048576.0;
  H := Trunc(F);
  Check := Check * 31 + H + K;
  F := (F - H) * 1048576.0;
  H := Trunc(F);
  Check := Check * 31 + H;
  F := (F - H) * 8192.0;
  H := Trunc(F);
  Check := Check * 31 + H;
end;

begin
  Check := 0;
  // 2^-53 and 2^-70, made by halving (real literals take no exponent).
  Half := 1.0;
  for I := 1 to 53 do Half := Half / 2.0;
  Tiny := Half;
  for I := 1 to 17 do Tiny := Tiny / 2.0;
  // 1 + 2^-53 + 2^-70: rounded once it goes up; rounded to Extended first it is a tie, which goes down.
  X := 1.0;
  X := X + Half + Tiny;
  Y := Half + Tiny;
  X := 1.0 + Y;
  Mix(X);
  X := 1.0;
  X := X + Y;
  Mix(X);
  Writeln('ties ' + IntToStr(Check));
  Third := 1.0;
  Third := Third / 3.0;
  for I := 1 to 300 do
  begin
    X := I / 3.0;
    Mix(X);
    X := I * 0.1 + Third;
    Mix(X);
    X := (I + 0.5) / (I + 3);
    Mix(X);
    Y := X * 1.0000001 - 0.3;
    Mix(Y);
    Y := (1.0 + I * Half) * (1.0 - I * Tiny);
    Mix(Y);
    Y := X / 0.7 + I;
    Mix(Y);
    // Integers read among Double statements, and one written between them.
    X := I;
    J := I * 2 + 1;
    Y := X / J - Y * I;
    Mix(Y);
  end;
  Writeln('checksum ' + IntToStr(Check));
end.
