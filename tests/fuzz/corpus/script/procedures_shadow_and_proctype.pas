program ShadowAndProcType;
// A script procedure may take the name of a host function it has not called yet, and then it is the one
// called (no chat datagram is sent). Procedural values: @P, a call through f^(...), and passing @P on.
type
  TIntFunc = function(n: Integer): Integer;

procedure mes(who, what: string);
begin
  Writeln('script mes: ' + who + ' ' + what);
end;

function Twice(n: Integer): Integer;
begin
  Result := n * 2;
end;

function Square(n: Integer): Integer;
begin
  Result := n * n;
end;

function Apply(f: TIntFunc; v: Integer): Integer;
begin
  Result := f^(v) + 1;
end;

var
  g: TIntFunc;
begin
  mes('main', 'hello');
  g := @Twice;
  Writeln('twice 21 = ' + IntToStr(g^(21)));
  g := @Square;
  Writeln('square 9 = ' + IntToStr(g^(9)));
  Writeln('apply square to 7, plus one = ' + IntToStr(Apply(@Square, 7)));
  Writeln('apply twice to 5, plus one = ' + IntToStr(Apply(@Twice, 5)));
end.
