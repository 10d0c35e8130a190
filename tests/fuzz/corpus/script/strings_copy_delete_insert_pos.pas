program CopyDeleteInsertPos;
// Positions count from 1; positions and counts out of range are clipped or ignored, never an error.
var
  s: string;
begin
  Writeln('copy: [' + Copy('hello', 0, 2) + '] [' + Copy('hello', 4, 10) + '] [' + Copy('hello', 6, 1) +
    '] [' + Copy('hello', 2, -1) + '] [' + Copy('hello', 2, 3) + '] [' + Copy('', 1, 1) + ']');
  s := 'hello';
  Delete(s, 0, 2);
  Writeln('delete from 0: ' + s);
  Delete(s, 2, 2);
  Writeln('delete 2 at 2: ' + s);
  Delete(s, 9, 1);
  Writeln('delete past the end: ' + s);
  Delete(s, 2, 100);
  Writeln('delete clipped: ' + s);
  s := 'hello';
  Insert('--', s, 3);
  Writeln('insert at 3: ' + s);
  Insert('!', s, 100);
  Writeln('insert at 100: ' + s);
  Insert('>', s, 0);
  Writeln('insert at 0: ' + s);
  Insert('', s, 2);
  Writeln('insert nothing: ' + s);
  Writeln('pos: ' + IntToStr(Pos('lo', 'hello')) + ' ' + IntToStr(Pos('l', 'hello')) + ' ' +
    IntToStr(Pos('', 'abc')) + ' ' + IntToStr(Pos('z', 'abc')) + ' ' + IntToStr(Pos('abcd', 'abc')));
  Writeln('length: ' + IntToStr(Length('')) + ' ' + IntToStr(Length('abc')) + ' ' + IntToStr(Length(s)));
end.
