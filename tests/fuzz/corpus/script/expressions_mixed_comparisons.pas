program MixedComparisons;
// An integer compared with a real compares the numbers, whichever side the integer stands on.
var
  i: Integer;
  b: Byte;
  r: Extended;
begin
  i := 1;
  r := 1.5;
  if i < r then Writeln('1 < 1.5');
  if i <> r then Writeln('1 <> 1.5');
  if r > i then Writeln('1.5 > 1');
  r := 1;
  if i = r then Writeln('1 = 1.0');
  b := 2;
  if b > r then Writeln('byte 2 > 1.0');
  Writeln('done');
end.
