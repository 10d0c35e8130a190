program CharsBooleansVariants;
// Char values join strings with "+", Ord and Chr convert; Boolean results of comparisons are stored and
// combined; a Variant takes the type of what it is given.
var
  c, d: Char;
  s: string;
  i: Integer;
  ok, flag: Boolean;
  v: Variant;
begin
  c := 'A';
  i := Ord(c) + 2;
  d := Chr(i);
  s := c + d;
  s := s + c;
  Writeln('chars: ' + s + ', ord A = ' + IntToStr(Ord(c)) + ', ord ''a'' = ' + IntToStr(Ord('a')));
  Writeln('chr 72 + chr 105 = ' + Chr(72) + Chr(105) + #33);
  if c = 'A' then Writeln('char equals a one-letter literal');
  if c <> d then Writeln('A <> C');
  if s < 'ACB' then Writeln('ACA < ACB');
  s := 'abc';
  if s < 'abd' then Writeln('abc < abd');
  if 'ab' < s then Writeln('a prefix is smaller');
  s := 'Z';
  if s < 'a' then Writeln('bytes compare unsigned: Z < a');

  ok := 3 > 2;
  flag := not ok;
  if ok then Writeln('ok is true');
  if not flag then Writeln('flag is false');
  flag := (i = 67) and ok;
  if flag then Writeln('i = 67 and ok');
  ok := ok xor flag;
  if not ok then Writeln('true xor true is false');
  if ok = False then Writeln('ok = False');

  v := 5;
  i := v + 1;
  Writeln('variant 5 + 1 = ' + IntToStr(i) + ', type ' + IntToStr(Ord(VarGetType(v))));
  v := 'text';
  Writeln('variant now ''' + v + ''', type ' + IntToStr(Ord(VarGetType(v))));
  v := 2.5;
  Writeln('variant real type ' + IntToStr(Ord(VarGetType(v))));
  v := Null;
  Writeln('null variant type ' + IntToStr(Ord(VarGetType(v))));
end.
