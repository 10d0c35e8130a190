program HintsAndWarnings;
// A compile that succeeds logs its warnings and hints first (in the order they were made: each procedure's
// hints after its body, the unused globals at the end), then the script runs.
var
  used, unused: Integer;
  flag: Boolean;

function NoResult: Integer;
var
  spare: Integer;
begin
  Writeln('never called');
end;

begin
  used := 1;
  flag := used > 0;
  if flag and True then Writeln('flag set');
  if False or flag then Writeln('still set');
end.
