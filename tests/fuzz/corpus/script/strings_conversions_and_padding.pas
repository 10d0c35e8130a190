program ConversionsAndPadding;
// Text to number and back, case and blank handling, and filling to a width.
var
  s: string;
begin
  Writeln('IntToStr: ' + IntToStr(0) + ' ' + IntToStr(-42) + ' ' + IntToStr(2147483647));
  Writeln('StrToInt: ' + IntToStr(StrToInt('123') + 1) + ' ' + IntToStr(StrToInt('-42')) + ' ' +
    IntToStr(StrToInt('12x')) + ' ' + IntToStr(StrToInt('')) + ' ' + IntToStr(StrToInt('$ff')));
  Writeln('StrToIntDef: ' + IntToStr(StrToIntDef('12x', 5)) + ' ' + IntToStr(StrToIntDef('77', 5)));
  Writeln('upper [' + Uppercase('abc Xyz 1') + '] lower [' + Lowercase('ABC Xyz 1') + ']');
  Writeln('trim [' + Trim('  a b  ') + ']');
  s := Trim(#9'x ');
  Writeln('trim keeps a tab: length ' + IntToStr(Length(s)) + ', first code ' + IntToStr(Ord(s[1])));
  Writeln('padl [' + Padl('abc', 5) + '] padr [' + Padr('ab', 4) + '] padr short [' + Padr('abcdef', 3) +
    '] padz [' + Padz('7', 3) + ']');
  Writeln('replicate [' + Replicate('*', 3) + '] stringofchar [' + StringOfChar('-', 2) + '] none [' +
    Replicate('x', 0) + ']');
  Writeln('float: ' + FloatToStr(1.5) + ' ' + FloatToStr(-2) + ' ' + FloatToStr(StrToFloat('12.25')));
end.
