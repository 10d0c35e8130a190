program ForThroughElements;
// A FOR variable may be an element reached through a computed index or a chain of subscripts; it counts
// like a plain variable and, after a loop that ran to its end, holds the first value that failed the
// test.
type
  TRow = array of Integer;
  TGrid = array of TRow;
  TItem = record
    id: Integer;
    marks: TRow;
  end;
  TItems = array of TItem;

var
  nums: TRow;
  grid: TGrid;
  items: TItems;
  i, j, total: Integer;
  trace: string;

procedure CountInside(var item: TItem; k: Integer);
begin
  trace := '';
  for item.marks[k + 1] := 7 to 9 do
    trace := trace + IntToStr(item.marks[k + 1]);
end;

begin
  SetArrayLength(nums, 4);
  i := 1;
  total := 0;
  for nums[i + 1] := 1 to 3 do
    total := total + nums[i + 1];
  Writeln('computed index: sum ' + IntToStr(total) + ', ends at ' + IntToStr(nums[2]));

  SetArrayLength(grid, 2);
  SetArrayLength(grid[1], 3);
  j := 2;
  trace := '';
  for grid[i][j] := 5 downto 3 do
    trace := trace + IntToStr(grid[i][j]);
  Writeln('two subscripts downto: ' + trace + ', ends at ' + IntToStr(grid[1][2]));

  SetArrayLength(items, 2);
  trace := '';
  for items[i].id := 1 to 10 do
  begin
    if items[i].id = 2 then continue;
    if items[i].id = 4 then break;
    trace := trace + IntToStr(items[i].id);
  end;
  Writeln('field of an element, continue and break: ' + trace + ', stopped at ' + IntToStr(items[1].id));

  for nums[i - 1] := 3 to 2 do
    Writeln('never');
  Writeln('no pass: ' + IntToStr(nums[0]));

  SetArrayLength(items[0].marks, 2);
  CountInside(items[0], 0);
  Writeln('through a var parameter: ' + trace + ', ends at ' + IntToStr(items[0].marks[1]));
  CountInside(items[i - 1], i - 1);
  Writeln('through an element passed by reference: ' + trace + ', ends at ' + IntToStr(items[0].marks[1]));
end.
