program HandledRuntimeErrors;
// Each runtime error, caught where it happens: its code and its text as ExceptionToString gives it.
var
  z, n: Integer;
  r: Extended;
  s: string;
  c: Char;
  a: array of Integer;
  v: Variant;

procedure Report(what: string);
begin
  Writeln(what + ': ' + IntToStr(Ord(ExceptionType)) + ' ' + ExceptionToString(ExceptionType, ExceptionParam));
end;

begin
  z := 0;
  try n := 1 div z; except Report('integer division by zero'); end;
  try n := 1 mod z; except Report('integer modulo by zero'); end;
  r := 1.5;
  try r := r / z; except Report('real division by zero'); end;
  Writeln('the real keeps ' + FloatToStr(r));
  r := 1000000000.0;
  r := r * r * r * r;
  try n := Round(r); except Report('round of 1e36'); end;
  try r := Sqrt(-1); except Report('square root of -1'); end;
  s := 'abc';
  try c := s[0]; except Report('string index 0'); end;
  try s[4] := 'x'; except Report('string write past the end'); end;
  a := [1, 2];
  try n := a[2]; except Report('array index 2 of 2'); end;
  v := 'abc';
  try n := v; except Report('variant text into an integer'); end;
  try n := GetArrayLength(n); except Report('array length of an integer'); end;
  try RaiseException(erCustomError, 'custom text'); except Report('custom'); end;
  try RaiseException(ErMathError, 'ignored'); except Report('math'); end;
  try RaiseException(erException, 'detail'); except Report('exception'); end;
  try RaiseException(erCannotImport, 'FOO'#13#10'BAR'); except Report('cannot import'); end;
  try RaiseException(erNullPointerException, ''); except Report('null pointer'); end;
  Writeln(ExceptionToString(ErNoError, '') + ' / ' + ExceptionToString(ErTypeMismatch, '') + ' / ' +
    ExceptionToString(ErOutOfRange, '') + ' / ' + ExceptionToString(erCouldNotCallProc, ''));
  Writeln('still running');
end.
