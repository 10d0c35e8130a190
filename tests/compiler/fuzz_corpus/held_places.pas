program HeldPlaces;
type
  TList = array of Integer;
  TIn = record c: Integer; s: string; l: TList; end;
  TOut = record a: Integer; b: TIn; n: string; end;
  TOuts = array of TOut;
var
  rs: TOuts;
  r: TOut;
  t: TIn;
  i: Integer;
  ch: Char;
procedure Change(var x: TIn; var o: TOut);
begin
  x.c := x.c + 1;
  for o.b.l[x.c - 1] := 1 to 2 do o.n := o.n + 'x';
end;
begin
  SetArrayLength(rs, 2);
  SetArrayLength(rs[i + 1].b.l, 3);
  for rs[i + 1].b.l[i + 2] := 3 downto 1 do rs[i].a := rs[i].a + 1;
  rs[i].b := rs[i + 1].b;
  t := rs[i].b;
  r.b := t;
  Change(rs[i + 1].b, rs[i]);
  rs[i].n := 'ab';
  ch := rs[i].n[i + 2];
  rs[i].n[1] := ch;
  Writeln(IntToStr(rs[1].b.c) + rs[0].n);
end.
