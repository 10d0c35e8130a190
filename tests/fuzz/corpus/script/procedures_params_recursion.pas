program ParamsRecursion;
// VAR parameters share the caller's variable; value parameters are copies; recursion through a FORWARD
// declaration; integer results wrap around at 32 bits.
var
  a, b: Integer;
  text: string;
  calls: Integer;

procedure Swap(var x, y: Integer);
var
  t: Integer;
begin
  t := x;
  x := y;
  y := t;
end;

procedure Bump(v: Integer);
begin
  v := v + 100;
  calls := calls + 1;
end;

procedure Append(var t: string; part: string);
begin
  t := t + part;
end;

function Fact(n: Integer): Integer;
begin
  if n <= 1 then
    Result := 1
  else
    Result := n * Fact(n - 1);
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

function IsEven(n: Integer): Boolean; forward;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then
    Result := False
  else
    Result := IsEven(n - 1);
end;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then
    Result := True
  else
    Result := IsOdd(n - 1);
end;

begin
  a := 1;
  b := 2;
  Swap(a, b);
  Writeln('swapped: ' + IntToStr(a) + ' ' + IntToStr(b));
  calls := 0;
  Bump(a);
  Bump(a);
  Writeln('value parameter left a = ' + IntToStr(a) + ', calls = ' + IntToStr(calls));
  text := 'a';
  Append(text, 'b');
  Append(text, 'c');
  Writeln('appended: ' + text);
  Writeln('10! = ' + IntToStr(Fact(10)));
  Writeln('13! wraps to ' + IntToStr(Fact(13)));
  Writeln('fib(20) = ' + IntToStr(Fib(20)));
  Writeln('fact(fib(5)) = ' + IntToStr(Fact(Fib(5))));
  if IsEven(10) then Writeln('10 is even');
  if not IsOdd(10) then Writeln('10 is not odd');
  if IsOdd(7) then Writeln('7 is odd');
end.
