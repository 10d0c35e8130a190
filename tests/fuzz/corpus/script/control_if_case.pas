program IfCase;
// CASE takes one value per branch (any expression), tests the branches in order and the first match wins;
// the selector may be a string or an enumeration.
type
  TColor = (Red, Green, Blue);
var
  i: Integer;
  s: string;
  c: TColor;

procedure Classify(n: Integer);
begin
  if n < 0 then
    Writeln(IntToStr(n) + ' is negative')
  else if n = 0 then
    Writeln('zero')
  else
    Writeln(IntToStr(n) + ' is positive');
end;

function ColorName(k: TColor): string;
begin
  case k of
    Red: Result := 'red';
    Green: Result := 'green';
  else
    Result := 'other';
  end;
end;

begin
  Classify(-5);
  Classify(0);
  Classify(7);
  Writeln(ColorName(Red) + ' ' + ColorName(Green) + ' ' + ColorName(Blue));

  s := 'stop';
  case s of
    'go': Writeln('going');
    'stop': Writeln('stopping');
  end;

  i := 42;
  case i of
    1: Writeln('one');
    40 + 2: Writeln('forty-two');
    42: Writeln('second match');
  end;
  case i * 2 of
    0: Writeln('no match expected');
  end;

  c := Blue;
  if c = Blue then Writeln('blue is ' + IntToStr(Ord(c)));
  if c <> Red then Writeln('not red');
  Writeln('low ' + IntToStr(Ord(Low(TColor))) + ', high ' + IntToStr(Ord(High(TColor))));

  if (i > 40) and (i < 50) then Writeln('in range');
  if not (i = 42) then Writeln('wrong') else Writeln('not works');
  if (i < 0) or (i = 42) then Writeln('or works');
  if (i > 0) xor (i > 10) then Writeln('wrong xor') else Writeln('xor works');
end.
