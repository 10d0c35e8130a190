program RecordFieldsWhole;
// A field whose type is a record is a value of that record type: assigning it copies every field (strings
// and arrays included, as copies), passing it by value passes a copy, and passing it by reference lets
// the callee change the field in place. One and two levels of subscript lead to it.
type
  TList = array of Integer;
  TTag = record
    code: Integer;
    text: string;
  end;
  TInfo = record
    level: Integer;
    nick: string;
    marks: TList;
    tag: TTag;
  end;
  TUser = record
    id: Integer;
    info: TInfo;
    name: string;
  end;
  TUsers = array of TUser;
  TInfos = array of TInfo;

var
  a, b: TUser;
  users: TUsers;
  infos: TInfos;
  spare: TInfo;
  i: Integer;

function Show(x: TInfo): string;
begin
  Result := IntToStr(x.level) + ' ' + x.nick + ' [' + IntToStr(GetArrayLength(x.marks));
  if GetArrayLength(x.marks) > 0 then Result := Result + ':' + IntToStr(x.marks[0]);
  Result := Result + '] ' + IntToStr(x.tag.code) + x.tag.text;
end;

function Make(level: Integer; nick: string): TInfo;
begin
  Result.level := level;
  Result.nick := nick;
  SetArrayLength(Result.marks, 1);
  Result.marks[0] := level * 10;
  Result.tag.code := level;
  Result.tag.text := '#';
end;

procedure Spoil(x: TInfo);
begin
  x.level := -1;
  x.nick := 'spoilt';
  x.marks[0] := -1;
  Writeln('  callee sees ' + Show(x));
end;

procedure Promote(var x: TInfo);
begin
  x.level := x.level + 1;
  x.nick := x.nick + '+';
  SetArrayLength(x.marks, 2);
  x.tag.text := x.tag.text + '!';
  i := 0;  // the caller's index moves while the field is being changed
end;

procedure Retag(var t: TTag);
begin
  t.code := t.code * 100;
end;

begin
  a.id := 1;
  a.info := Make(1, 'ann');
  a.name := 'Ann';
  Writeln('from a function: ' + Show(a.info));

  b.info := a.info;
  a.info.marks[0] := 99;
  a.info.nick := 'changed';
  Writeln('assigned field to field: ' + Show(b.info) + ', name still "' + b.name + '"');

  spare := b.info;
  infos := [spare];
  SetArrayLength(infos, 2);
  infos[1] := a.info;
  Writeln('field into a record and an element: ' + Show(spare) + ' / ' + Show(infos[1]));

  infos[0].level := 5;
  b.info := infos[0];
  Writeln('element into a field: ' + Show(b.info));

  b.info.tag := a.info.tag;
  b.info.tag.text := 'own';
  Writeln('record inside a record inside a record: ' + IntToStr(b.info.tag.code) + b.info.tag.text + ' ' +
    a.info.tag.text);

  SetArrayLength(users, 3);
  i := 1;
  users[i].info := b.info;
  users[i + 1].info := users[i].info;
  users[i].info.level := 6;
  Writeln('fields of elements: ' + Show(users[1].info) + ' / ' + Show(users[2].info));

  Spoil(b.info);
  Spoil(users[i + 1].info);
  Writeln('passed by value, unchanged: ' + Show(b.info) + ' / ' + Show(users[2].info));

  Promote(b.info);
  Writeln('passed by reference: ' + Show(b.info));
  i := 2;
  Promote(users[i].info);
  Writeln('passed by reference from an element: ' + Show(users[2].info) + ', index now ' + IntToStr(i));
  i := 1;
  Retag(users[i + 1].info.tag);
  Writeln('innermost record by reference: ' + IntToStr(users[2].info.tag.code));
  Writeln('neighbours untouched: ' + IntToStr(users[2].id) + ' "' + users[2].name + '" ' + Show(users[0].info));
end.
