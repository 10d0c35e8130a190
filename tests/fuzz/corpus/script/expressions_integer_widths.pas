program IntegerWidths;
// Arithmetic happens in the type of the place that receives it and wraps around at that width; a
// calculation passed to an Integer parameter is therefore done in 32 bits even when its operands are Bytes.
var
  b: Byte;
  si: ShortInt;
  w: Word;
  sm: SmallInt;
  li, m: Longint;
  c: Cardinal;
begin
  b := 250;
  b := b + 10;
  Writeln('byte 250 + 10 = ' + IntToStr(b));
  b := 250;
  Writeln('byte 250 + 10 passed as Integer = ' + IntToStr(b + 10));
  b := 260;
  Writeln('byte := 260 stores ' + IntToStr(b));
  b := 3;
  b := b shl 7;
  Writeln('byte 3 shl 7 = ' + IntToStr(b));

  si := -128;
  si := si - 1;
  Writeln('shortint -128 - 1 = ' + IntToStr(si));
  si := -7;
  Writeln('-7 div 2 = ' + IntToStr(si div 2) + ', -7 mod 2 = ' + IntToStr(si mod 2));

  w := 0;
  w := w - 1;
  Writeln('word 0 - 1 = ' + IntToStr(w));
  sm := 32767;
  sm := sm + 1;
  Writeln('smallint 32767 + 1 = ' + IntToStr(sm));

  li := 2147483647;
  li := li + 1;
  Writeln('longint max + 1 = ' + IntToStr(li));
  Writeln('literal 2147483648 = ' + IntToStr(2147483648));
  li := -2;
  li := li shr 1;
  Writeln('-2 shr 1 = ' + IntToStr(li));
  li := 12;
  m := li and 10;
  Writeln('12 and 10 = ' + IntToStr(m) + ', 12 or 10 = ' + IntToStr(li or 10) + ', 12 xor 10 = ' + IntToStr(li xor 10));
  Writeln('7 / 2 with integers = ' + IntToStr(7 / 2) + ', 17 mod 5 = ' + IntToStr(17 mod 5));
  Writeln('1 + 2 * 3 = ' + IntToStr(1 + 2 * 3) + ', (1 + 2) * 3 = ' + IntToStr((1 + 2) * 3) + ', 10 - 4 - 3 = ' + IntToStr(10 - 4 - 3));
  Writeln('$FF + $10 = ' + IntToStr($FF + $10));

  c := 4294967295;
  Writeln('cardinal max read as longint = ' + IntToStr(c));
  if c = 4294967295 then Writeln('cardinal max equals the literal');
  if c > 1 then Writeln('cardinal compares unsigned');
end.
