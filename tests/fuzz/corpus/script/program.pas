program sample;
uses extra;
const greeting = 'hello' #13#10; limit = 10 * 2 + 1; half = 7.0 / 2;
type TColor = (red, green, blue); TRec = record a: longint; b: record x, y: byte; end; s: string; end;
  TProc = procedure(a: integer; var s: string); TList = array of TRec;
var i, n: integer; s: string; c: char; r: TRec; list: TList; col: TColor; p: TProc; v: variant;
label again, done;
procedure show(a: integer; var str: string); forward;
function twice(x: integer): integer; begin result := x * 2; end;
procedure show(a: integer; var str: string); var t: string; begin t := IntToStr(a); str := str + t; mes('ch', str); end;
procedure beep(f, d: longint); external 'dll:beep@libc.so.6 cdecl';
begin
  again:
  for i := 1 to limit do begin if i mod 2 = 0 then continue; n := n + twice(i); if n > 100 then break; end;
  while n > 0 do n := n - 3;
  repeat n := n + 1 until n >= 5;
  case col of red: s := 'r'; green: s := 'g' else s := '?' end;
  try s[1] := 'x'; c := s[2]; except s := ''; finally n := 0 end;
  p := @show; p^(n, s); r.b.x := 1; list := [r, r]; v := n < 3;
  if not (n = 0) and (s <> '') then goto done else exit;
  done:
end.
