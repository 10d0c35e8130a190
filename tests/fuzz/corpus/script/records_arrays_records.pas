program Records;
// Records are values: assignment and value parameters copy them, VAR parameters share them; nested record
// fields are reached leaf by leaf.
type
  TPoint = record
    x, y: Integer;
  end;
  TBox = record
    name: string;
    corner: TPoint;
    size: TPoint;
    visible: Boolean;
  end;

var
  p, q: TPoint;
  box: TBox;

procedure Move(var pt: TPoint; dx, dy: Integer);
begin
  pt.x := pt.x + dx;
  pt.y := pt.y + dy;
end;

function Describe(pt: TPoint): string;
begin
  Result := '(' + IntToStr(pt.x) + ',' + IntToStr(pt.y) + ')';
  pt.x := -1;
end;

function MakePoint(ax, ay: Integer): TPoint;
begin
  Result.x := ax;
  Result.y := ay;
end;

begin
  p.x := 1;
  p.y := 2;
  q := p;
  q.x := 10;
  Writeln('p ' + Describe(p) + ', copy changed ' + Describe(q));
  Move(p, 5, 5);
  Writeln('moved ' + Describe(p));
  q := MakePoint(-3, 4);
  Writeln('made ' + Describe(q));
  box.name := 'box';
  box.corner.x := p.x;
  box.corner.y := p.y;
  box.size.x := 3;
  box.size.y := 4;
  box.visible := box.size.x < box.size.y;
  Writeln(box.name + ' at ' + IntToStr(box.corner.x) + ',' + IntToStr(box.corner.y) + ' area ' +
    IntToStr(box.size.x * box.size.y));
  if box.visible then Writeln('visible');
end.
