program EventAndUtilities;
// The event text and the host's byte utilities; rnd starts from the seed 0 of a fresh process.
var
  ev: string;
begin
  ev := DataReceived;
  Writeln('event [' + ev + '] length ' + IntToStr(Length(ev)));
  Writeln('again [' + DataReceived() + ']');
  Writeln(ImportTest('probe', 12, -3));
  Writeln('intohexinv: ' + tohex(intohexinv(1)) + ' ' + tohex(intohexinv(-1)) + ' ' + tohex(intohexinv(300)) +
    ', length ' + IntToStr(Length(intohexinv(0))));
  Writeln('todec: ' + IntToStr(todec('ff')) + ' ' + IntToStr(todec('')) + ' ' + IntToStr(todec('G1')) + ' ' +
    IntToStr(todec('FFFFFFFF')) + ' ' + IntToStr(todec('7fffffff')) + ' ' + IntToStr(todec('1A')));
  Writeln('tohex: [' + tohex('') + '] ' + tohex(#1#10) + ' ' + tohex('AB'));
  Writeln('rnd: ' + IntToStr(rnd(100)) + ' ' + IntToStr(rnd(100)) + ' ' + IntToStr(rnd(100)));
end.
