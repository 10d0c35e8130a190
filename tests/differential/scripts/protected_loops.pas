program ProtectedLoops;
// Protected blocks opened and closed many times: nested try/finally and try/except in loops and across
// calls, EXIT, BREAK and CONTINUE out of them (also out of except blocks), errors raised inside finally
// and except blocks and raised again, and a recursion with a frame open on every level. Writeln marks
// each stage, so that a pause can fall anywhere.
var
  I, J, S, C, Depth: Integer;

// EXIT from two levels of finally, and from the try part of a TRY EXCEPT FINALLY.
function Leave(K: Integer): Integer;
begin
  Result := 0;
  try
    try
      Result := K;
      if K mod 3 = 0 then exit;
      Result := Result * 2;
    finally
      Result := Result + 100;
    end;
    if K mod 3 = 1 then exit;
  finally
    Result := Result + 1000;
  end;
  try
    if K mod 2 = 0 then exit;
    Result := Result + 7;
  except
    Result := -1;
  finally
    Result := Result + 10000;
  end;
end;

// An error in the try part, caught here on every other call; the others travel to the caller through
// a finally block.
function Divide(K: Integer): Integer;
var
  Z: Integer;
begin
  Z := K mod 2;
  try
    try
      Result := 10 div Z;
    except
      if K mod 4 = 0 then RaiseLastException;
      Result := -K;
    end;
  finally
    C := C + 1;
  end;
end;

// A frame open on every level of a recursion, left by EXIT at the bottom and by the end of each block.
function Nest(N: Integer): Integer;
begin
  try
    if N = 0 then
    begin
      Result := 0;
      exit;
    end;
    Result := Nest(N - 1) + 1;
  finally
    Depth := Depth + 1;
  end;
end;

// An error raised inside a finally block that already runs for an error, and one inside an except block.
procedure ErrorsInBlocks(K: Integer);
var
  Z: Integer;
begin
  Z := 0;
  try
    try
      if K > 0 then Z := 1 div Z;
    finally
      if K > 1 then RaiseException(erCustomError, 'in finally ' + IntToStr(K));
    end;
  except
    try
      RaiseException(erCustomError, 'in except ' + IntToStr(K));
    except
      S := S + K;
    end;
  end;
end;

begin
  S := 0;
  C := 0;
  for I := 1 to 40 do
    try
      try
        S := S + I;
        if I mod 5 = 0 then continue;
        if I mod 7 = 0 then S := S div (I - I);
      finally
        C := C + 1;
      end;
    except
      S := S - 1;
    end;
  Writeln('loop ' + IntToStr(S) + ' ' + IntToStr(C));

  S := 0;
  for I := 1 to 12 do
    S := S + Leave(I);
  Writeln('exits ' + IntToStr(S));

  S := 0;
  C := 0;
  for I := 1 to 16 do
    try
      S := S + Divide(I);
    except
      S := S + 1000;
    end;
  Writeln('calls ' + IntToStr(S) + ' ' + IntToStr(C));

  S := 0;
  I := 0;
  while I < 30 do
  begin
    I := I + 1;
    try
      for J := 1 to 10 do
        try
          if J = I mod 10 then break;
          S := S + J;
        finally
          S := S + 1;
        end;
      if I mod 4 = 0 then break;
    finally
      C := C + 1;
    end;
  end;
  Writeln('breaks ' + IntToStr(S) + ' ' + IntToStr(I));

  S := 0;
  for I := 1 to 20 do
    try
      RaiseException(erCustomError, 'handled');
    except
      if I mod 3 = 0 then continue;
      if I = 17 then break;
      S := S + I;
    end;
  Writeln('except jumps ' + IntToStr(S) + ' ' + IntToStr(Ord(ExceptionType)));

  Depth := 0;
  Writeln('nest ' + IntToStr(Nest(60)) + ' ' + IntToStr(Depth));

  S := 0;
  for I := 0 to 3 do
    ErrorsInBlocks(I);
  Writeln('errors ' + IntToStr(S));

  // The last error escapes every block: the run ends with it after the finally blocks.
  try
    for I := 1 to 3 do
      try
        Writeln('round ' + IntToStr(I));
      finally
        if I = 3 then S := S div (I - 3);
      end;
  finally
    Writeln('outer finally');
  end;
  Writeln('not reached');
end.
