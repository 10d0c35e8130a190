program Constants;
// CONST values are computed while compiling, with the same precedence as expressions; literal strings
// and #codes join into one string; "/" between integers is an integer division there too; two constant
// strings compare by their bytes, as they would at run time.
const
  Max = 10;
  Total = Max * 2 + 1;
  Mixed = (2 + 3) * 4;
  Greeting = 'hello' + ', ' + 'world';
  Joined = 'ab' #65 'cd';
  Quote = 'it''s';
  AllOnes = $FFFFFFFF;
  Halved = 7 / 2;
  Third = 7.0 / 2;
  Later = Max;
  IsBig = Max > 5;
  Shifted = 1 shl 4;
  Masked = 255 and 15;
  SameText = 'b' = 'b';
  Ordered = 'abc' < 'abd';
begin
  Writeln('total ' + IntToStr(Total) + ', mixed ' + IntToStr(Mixed) + ', later ' + IntToStr(Later));
  Writeln(Greeting + ' / ' + Joined + ' / ' + Quote);
  Writeln('all ones ' + IntToStr(AllOnes) + ', halved ' + IntToStr(Halved) + ', third ' + FloatToStr(Third));
  Writeln('shifted ' + IntToStr(Shifted) + ', masked ' + IntToStr(Masked) + ', in a body ' + IntToStr(Max * 3));
  if IsBig then Writeln('max is big');
  if SameText then
    if Ordered then Writeln('constant strings compare by their bytes');
  if 'abc' < 'abd' then
    if 'b' <> 'c' then
      if not ('b' = 'c') then Writeln('also inside a body');
end.
