program Reals;
// "/" divides as integers when the left operand is an integer; a real place rounds each result to its
// own width; FloatToStr always writes twelve decimals.
var
  r: Extended;
  d: Double;
  s: Single;
  i: Integer;
begin
  r := 7 / 2;
  Writeln('7 / 2 stored in a real = ' + FloatToStr(r));
  r := 7.0 / 2;
  Writeln('7.0 / 2 = ' + FloatToStr(r));
  i := 1;
  r := i / 3.0;
  Writeln('1 / 3.0 = ' + FloatToStr(r));
  s := 1;
  s := s / 3;
  Writeln('single 1 / 3 = ' + FloatToStr(s));
  d := 0.1;
  s := 0.1;
  Writeln('double 0.1 = ' + FloatToStr(d) + ', single 0.1 = ' + FloatToStr(s));
  r := -2;
  Writeln('-2 = ' + FloatToStr(r));
  r := 2.5;
  r := r * r - 0.25;
  Writeln('2.5 * 2.5 - 0.25 = ' + FloatToStr(r));
  Writeln('round 2.5 3.5 -2.5 2.6, trunc -2.7: ' + IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' +
    IntToStr(Round(-2.5)) + ' ' + IntToStr(Round(2.6)) + ' ' + IntToStr(Trunc(-2.7)));
  Writeln('sqrt 2 = ' + FloatToStr(Sqrt(2)) + ', sqrt 16 = ' + FloatToStr(Sqrt(16)));
  Writeln('pi = ' + FloatToStr(Pi));
  Writeln('abs -1.25 = ' + FloatToStr(Abs(-1.25)) + ', abs 3 = ' + FloatToStr(Abs(3)));
  Writeln('sin 0 = ' + FloatToStr(Sin(0)) + ', cos 0 = ' + FloatToStr(Cos(0)));
  Writeln('StrToFloat: ' + FloatToStr(StrToFloat('  -1.5e2')) + ' ' + FloatToStr(StrToFloat('0.5')));
  r := 1.5;
  if r > 1 then Writeln('1.5 > 1');
  if r = 1.5 then Writeln('1.5 = 1.5');
  if r < 1.25 then Writeln('wrong');
  r := -r;
  Writeln('negated: ' + FloatToStr(r));
end.
