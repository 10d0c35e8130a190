program VarElements;
// Array elements and record fields passed to VAR parameters are changed in place, whether the element is
// picked by a constant, a plain variable or a computed index.
type
  TPair = record
    left, right: Integer;
  end;

var
  nums: array of Integer;
  words: array of string;
  pair: TPair;
  i: Integer;

procedure Swap(var x, y: Integer);
var
  t: Integer;
begin
  t := x;
  x := y;
  y := t;
end;

procedure Bump(var v: Integer);
begin
  v := v + 1;
end;

procedure Shout(var s: string);
begin
  s := Uppercase(s) + '!';
end;

begin
  nums := [10, 20, 30];
  Swap(nums[0], nums[2]);
  Bump(nums[1]);
  i := 1;
  Bump(nums[i]);
  Bump(nums[i + 1]);
  Writeln('nums ' + IntToStr(nums[0]) + ' ' + IntToStr(nums[1]) + ' ' + IntToStr(nums[2]));
  pair.left := 1;
  pair.right := 2;
  Swap(pair.left, pair.right);
  Bump(pair.right);
  Writeln('pair ' + IntToStr(pair.left) + ' ' + IntToStr(pair.right));
  words := ['abc', 'de'];
  Shout(words[1]);
  Shout(words[i - 1]);
  Writeln('words ' + words[0] + ' ' + words[1]);
end.
