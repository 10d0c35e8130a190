program RealExpressions;
// Double expression statements in the shapes the fast path runs on registers, and the cases where it
// has to hand them back: overflow, a zero divisor, NaN, Single and integer operands, Extended constants.
var
  I: Integer;
  X, Y, Z, Big, Zero, NotANumber: Double;
  F: Single;
  E: Extended;

function Scale(A, B: Double): Double;
begin
  Result := A * 0.5 + B / 3.0;
end;

begin
  X := 0.0;
  Y := 1.5;
  for I := 1 to 200 do
  begin
    X := X * 0.999999 + Y;
    Y := Y * 1.0000001 - 0.25 / Y;
    Z := (X - Y) * (X + Y) / (Y + 1.0);
  end;
  Writeln('loop ' + FloatToStr(X) + ' ' + FloatToStr(Y) + ' ' + FloatToStr(Z));

  Z := X;
  Writeln('copy ' + FloatToStr(Z));
  Z := 2.5;
  Z := Z + 1.25;
  Writeln('constant ' + FloatToStr(Z));
  F := 1.5;
  Z := X + F;
  F := F * 3.0;
  E := 1.0;
  E := E / 3.0;
  Z := Z + E;
  Z := (Z + I) * 2;
  Writeln('widths ' + FloatToStr(Z) + ' ' + FloatToStr(F));
  Writeln('call ' + FloatToStr(Scale(X, Y)));

  // Real literals take no exponent: 1e300 made by steps.
  Big := 10000000000.0;
  for I := 1 to 29 do Big := Big * 10000000000.0;
  Zero := 0.0;
  try
    Z := Big * Big * 10.0;
    Writeln('not reached');
  except
    Writeln('overflow, Z still ' + FloatToStr(Z));
  end;
  try
    Z := (X + 1.0) / Zero;
    Writeln('not reached');
  except
    Writeln('divided by zero, Z still ' + FloatToStr(Z));
  end;
  try
    NotANumber := Zero / Zero;
    Writeln('not reached');
  except
    Writeln('zero by zero, Z still ' + FloatToStr(Z));
  end;
  Z := Big * 100.0 - Big;
  Writeln('large ' + FloatToStr(Z));
end.
