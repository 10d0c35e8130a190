program IndexingAndBuilding;
// s[i] reads and writes single characters; literals join quotes and #codes; strings grow by "+".
var
  s, built: string;
  i: Integer;
begin
  s := 'abc';
  s[2] := 'X';
  Writeln(s + ' ' + s[1] + s[3]);
  SetLength(s, 2);
  Writeln('set length 2: ' + s);
  s := s + 'y' + #65;
  Writeln('appended: ' + s);
  SetLength(s, 0);
  Writeln('set length 0: [' + s + '] ' + IntToStr(Length(s)));
  Writeln('it''s ' + 'a #'#35' and a tab [' + #9 + ']');
  Writeln('hex char ' + #$41#$42 + ', quotes ''''');
  built := '';
  for i := 1 to 10 do
    built := built + IntToStr(i mod 10);
  Writeln(built + ' length ' + IntToStr(Length(built)));
  for i := Length(built) downto 1 do
    if built[i] = '0' then built[i] := '-';
  Writeln(built);
  s := '';
  for i := 1 to 3 do
    s := IntToStr(i) + s;
  Writeln('prepended ' + s);
  s := '';
  for i := 1 to 20000 do
    s := s + 'ab';
  Writeln('built ' + IntToStr(Length(s)) + ' characters, ends ' + Copy(s, Length(s) - 3, 10));
end.
