program Int64Values;
// A literal of 2^32 or more is an Int64; one from 2^31 to 2^32 - 1 is the Longint with the same 32 bits.
// Storing an Int64 into a Longint keeps its low 32 bits.
var
  big, other: Int64;
  low32: Longint;
begin
  big := 4294967296;
  big := big + 5;
  low32 := big;
  Writeln('low 32 bits of 2^32 + 5 = ' + IntToStr(low32));
  if big > 4294967296 then Writeln('2^32 + 5 > 2^32');
  if big > 2147483647 then Writeln('above the longint range');

  big := 3000000000;
  if big < 0 then Writeln('3000000000 reads as a negative longint');

  other := 10000000000;
  other := other * 3;
  other := other div 7;
  low32 := other;
  Writeln('30000000000 div 7, low 32 bits = ' + IntToStr(low32));
  if other = 4285714285 then
    Writeln('wrong: equal to a longint literal')
  else
    Writeln('4285714285 is a longint literal, so not equal');
  if other > 2147483647 then Writeln('compares as 64 bits');

  other := -20;
  other := other mod 6;
  low32 := other;
  Writeln('-20 mod 6 = ' + IntToStr(low32));
  other := 1;
  other := other shl 40;
  other := other shr 38;
  low32 := other;
  Writeln('1 shl 40 shr 38 = ' + IntToStr(low32));
end.
