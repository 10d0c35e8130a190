program ArgumentOrder;
// Arguments are evaluated from the last to the first (they are pushed in that order), while the operands
// of an expression are evaluated from left to right. EXIT from inside a loop leaves the function cleanly.
var
  counter, i, found: Integer;
  data: array of Integer;

function Next: Integer;
begin
  counter := counter + 1;
  Result := counter;
end;

procedure Show(a, b, c: Integer);
begin
  Writeln(IntToStr(a) + ' ' + IntToStr(b) + ' ' + IntToStr(c));
end;

function IndexOf(items: array of Integer; x: Integer): Integer;
var
  k: Integer;
begin
  Result := -1;
  for k := 0 to GetArrayLength(items) - 1 do
    if items[k] = x then
    begin
      Result := k;
      exit;
    end;
end;

begin
  counter := 0;
  Show(Next, Next, Next);
  Writeln(IntToStr(Next) + ' ' + IntToStr(Next));
  Next;
  Writeln('counter ' + IntToStr(counter));
  data := [5, 8, 13, 21];
  Writeln('index of 13: ' + IntToStr(IndexOf(data, 13)) + ', of 4: ' + IntToStr(IndexOf(data, 4)));
  found := 0;
  for i := 1 to 1000 do
    found := found + IndexOf(data, 21);
  Writeln('1000 searches: ' + IntToStr(found));
end.
