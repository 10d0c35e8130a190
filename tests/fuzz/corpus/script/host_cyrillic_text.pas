program CyrillicText;
// The script file is UTF-8; the bot keeps its strings as CP1251 bytes (one byte per letter) and shows the
// log as UTF-8. LCase lowers Cyrillic capitals except Ё; Uppercase and Lowercase touch only A-Z and a-z.
var
  s: string;
begin
  s := 'Привет, мир!';
  Writeln(s);
  Writeln('length ' + IntToStr(Length(s)) + ', first letter code ' + IntToStr(Ord(s[1])));
  Writeln(LCase('ПРИВЕТ Bot ЁЖ'));
  Writeln(Uppercase('привет abc') + ' / ' + Lowercase('ПРИВЕТ ABC'));
  Writeln('pos of мир: ' + IntToStr(Pos('мир', s)) + ', copy: ' + Copy(s, 9, 3));
  Writeln(tohex('Яя'));
end.
