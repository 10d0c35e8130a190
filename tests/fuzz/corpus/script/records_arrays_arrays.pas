program Arrays;
// Dynamic arrays index from 0, get their length from SetArrayLength or an array constructor, and are
// copied on assignment; arrays of records and arrays of arrays reach their elements through chains.
type
  TIntArray = array of Integer;
  TItem = record
    title: string;
    qty: Integer;
  end;

var
  a, b: TIntArray;
  names: array of string;
  items: array of TItem;
  grid: array of array of Integer;
  i, total: Integer;

procedure Fill(var arr: TIntArray; count: Integer);
var
  k: Integer;
begin
  SetArrayLength(arr, count);
  for k := 0 to count - 1 do
    arr[k] := k * k;
end;

function Sum(arr: TIntArray): Integer;
var
  k: Integer;
begin
  Result := 0;
  for k := 0 to GetArrayLength(arr) - 1 do
    Result := Result + arr[k];
end;

begin
  Writeln('fresh array length ' + IntToStr(GetArrayLength(a)));
  Fill(a, 5);
  Writeln('length ' + IntToStr(GetArrayLength(a)) + ', sum of squares ' + IntToStr(Sum(a)) + ', a[4] = ' +
    IntToStr(a[4]));
  b := a;
  b[0] := 99;
  Writeln('copies are independent: a[0] = ' + IntToStr(a[0]) + ', b[0] = ' + IntToStr(b[0]));
  a := [3, 1, 4, 1, 5, 9];
  Writeln('constructor: length ' + IntToStr(GetArrayLength(a)) + ', last ' +
    IntToStr(a[GetArrayLength(a) - 1]) + ', sum ' + IntToStr(Sum(a)));
  SetArrayLength(a, 2);
  Writeln('shrunk: ' + IntToStr(GetArrayLength(a)) + ' elements, ' + IntToStr(a[0]) + ' ' + IntToStr(a[1]));
  SetArrayLength(a, 4);
  Writeln('grown: ' + IntToStr(a[0]) + ' ' + IntToStr(a[1]) + ' ' + IntToStr(a[2]) + ' ' + IntToStr(a[3]));
  SetArrayLength(a, 0);
  Writeln('emptied: ' + IntToStr(GetArrayLength(a)));

  SetArrayLength(names, 3);
  names[0] := 'zero';
  names[2] := 'two';
  Writeln('[' + names[0] + '][' + names[1] + '][' + names[2] + ']');
  names := ['x', 'y'];
  Writeln('names now ' + names[0] + names[1]);

  SetArrayLength(items, 2);
  items[0].title := 'apple';
  items[0].qty := 3;
  items[1].title := 'pear';
  items[1].qty := 5;
  total := 0;
  for i := 0 to GetArrayLength(items) - 1 do
  begin
    total := total + items[i].qty;
    Writeln(items[i].title + ' x' + IntToStr(items[i].qty));
  end;
  Writeln('total ' + IntToStr(total));

  SetArrayLength(grid, 2);
  SetArrayLength(grid[1], 3);
  grid[1][2] := 7;
  i := 1;
  grid[i][i - 1] := 5;
  Writeln('grid rows ' + IntToStr(GetArrayLength(grid)) + ', row 0 length ' + IntToStr(GetArrayLength(grid[0])) +
    ', row 1: ' + IntToStr(grid[1][0]) + ' ' + IntToStr(grid[1][1]) + ' ' + IntToStr(grid[1][2]));
end.
