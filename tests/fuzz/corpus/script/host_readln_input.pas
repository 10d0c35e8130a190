program ReadlnInput;
// Readln takes one line of standard input each time (typed text arrives as CP1251); at the end of the
// input the question counts as cancelled and the answer is empty.
var
  name, second, third: string;
begin
  name := Readln('Your name?');
  Writeln('Hello, ' + name + '! (' + IntToStr(Length(name)) + ' letters)');
  second := Readln('Anything else?');
  Writeln('second [' + second + ']');
  third := Readln('Once more?');
  Writeln('third [' + third + '] length ' + IntToStr(Length(third)));
end.
