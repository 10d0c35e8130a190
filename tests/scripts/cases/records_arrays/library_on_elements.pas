program LibraryOnElements;
// Library routines with VAR parameters (Delete, Insert, SetLength, SetArrayLength, GetArrayLength, and
// the string character routines behind s[i]) change the element itself, however many subscripts reach
// it: one with a computed index, two, or more, also through a procedure value and inside a procedure
// whose VAR parameter is an element.
type
  TList = array of Integer;
  TGrid = array of TList;
  TUser = record
    id: Integer;
    name: string;
    scores: TList;
  end;
  TUsers = array of TUser;
  TDeleter = procedure(var s: string; first, count: Longint);

var
  users: TUsers;
  grid: TGrid;
  names: array of string;
  i: Integer;
  del: TDeleter;

procedure Rename(var user: TUser; k: Integer);
begin
  Delete(user.name, 1, 1);
  Insert('<', user.name, 1);
  user.name[k + 2] := '-';
  SetArrayLength(user.scores, k + 3);
  user.scores[k + 2] := GetArrayLength(user.scores);
end;

begin
  SetArrayLength(users, 3);
  i := 1;
  users[1].name := 'abcdef';
  users[2].name := 'ghijkl';

  Delete(users[i].name, 1, 2);
  Writeln('delete, two subscripts: ' + users[1].name);
  Insert('>', users[i].name, 1);
  Writeln('insert, two subscripts: ' + users[1].name);
  Writeln('character read behind two subscripts: ' + users[i].name[2] + users[i + 1].name[6]);
  users[i + 1].name[1] := 'G';
  Writeln('character write behind two subscripts: ' + users[2].name);
  SetLength(users[i].name, 2);
  Writeln('setlength, two subscripts: ' + users[1].name + ' (' + IntToStr(Length(users[1].name)) + ')');

  SetArrayLength(users[i].scores, 3);
  users[i].scores[2] := 7;
  Writeln('setarraylength and getarraylength, two subscripts: ' + IntToStr(GetArrayLength(users[i].scores)) +
    ' ' + IntToStr(users[1].scores[2]));

  SetArrayLength(grid, 2);
  SetArrayLength(grid[i + 0], 4);
  Writeln('setarraylength, computed index: ' + IntToStr(GetArrayLength(grid[1])) + ' ' +
    IntToStr(GetArrayLength(grid[i - 1])));

  names := ['one', 'two'];
  Delete(names[i - 1], 2, 1);
  Writeln('delete, computed index: ' + names[0]);

  del := @Delete;
  del^(users[i + 1].name, 2, 3);
  Writeln('through a procedure value: ' + users[2].name);

  users[0].name := 'xyz';
  Rename(users[i - 1], 0);
  Writeln('inside a procedure: ' + users[0].name + ' ' + IntToStr(users[0].scores[2]));
end.
