program LocalsAndScope;
// Every call gets fresh locals (numbers 0, strings empty), also in recursion; a local hides a global of the
// same name, so the global here is never used and gets its hint.
var
  count: Integer;
  calls: Integer;

procedure Visit(depth: Integer);
var
  count: Integer;
  trail: string;
begin
  count := count + 1;
  trail := trail + 'x';
  calls := calls + 1;
  Writeln('depth ' + IntToStr(depth) + ': count ' + IntToStr(count) + ', trail ' + trail);
  if depth < 2 then Visit(depth + 1);
  Writeln('back at ' + IntToStr(depth) + ': count ' + IntToStr(count));
end;

begin
  calls := 0;
  Visit(0);
  Writeln('');
  Visit(2);
  Writeln('calls ' + IntToStr(calls));
end.
