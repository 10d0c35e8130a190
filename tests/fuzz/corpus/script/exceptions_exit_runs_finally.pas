program ExitRunsFinally;
// EXIT inside nested protected blocks runs every pending finally block of the procedure, the inner one
// first, and then leaves with the result set so far; except blocks are skipped.
function Check(x: Integer): string;
begin
  Result := 'start';
  try
    try
      if x > 0 then
      begin
        Result := 'positive';
        exit;
      end;
      Result := 'not positive';
    finally
      Writeln('inner finally ' + Result);
    end;
  finally
    Writeln('outer finally');
  end;
  Result := Result + '!';
end;

procedure Leave;
begin
  try
    exit;
  except
    Writeln('not reached');
  end;
  Writeln('not reached either');
end;

begin
  Writeln(Check(1));
  Writeln(Check(0));
  Leave;
  Writeln('left');
end.
