program CyrillicEvent;
// An event typed as UTF-8 text reaches the script as CP1251, one byte per letter.
var
  ev: string;
begin
  ev := DataReceived;
  Writeln(ev + ' ' + IntToStr(Length(ev)) + ' ' + tohex(Copy(ev, 1, 2)));
  Writeln(LCase(ev));
end.
