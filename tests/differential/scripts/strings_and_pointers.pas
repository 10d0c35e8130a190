program StringsAndPointers;
// String constants assigned, compared and appended (empty, with zero bytes, with bytes above 127), and
// places reached through the pointers the compiler chains for subscripts (A[K].Name), including the
// errors these instructions report: every case the fast path runs outside the reference.
type
  TUser = record
    Name: string;
    Score: Integer;
    Tags: array of string;
  end;
var
  S, T: string;
  C: Char;
  K, N: Integer;
  V: Variant;
  Users: array of TUser;
  Words: array of string;

procedure Report(what: string);
begin
  Writeln(what + ': ' + IntToStr(Ord(ExceptionType)) + ' ' + ExceptionToString(ExceptionType, ExceptionParam));
end;

procedure Check(what: string; b: Boolean);
begin
  if b then Writeln(what + ' yes') else Writeln(what + ' no');
end;

function Describe(X: string): string;
var
  I: Integer;
begin
  Result := '';
  for I := 1 to Length(X) do Result := Result + IntToStr(Ord(X[I])) + ' ';
  Result := Result + '(' + IntToStr(Length(X)) + ')';
end;

procedure AddUser(Name: string);
var
  I: Integer;
begin
  I := GetArrayLength(Users);
  SetArrayLength(Users, I + 1);
  Users[I].Name := Name;
  Users[I].Score := I * 10;
  SetArrayLength(Users[I].Tags, 2);
  Users[I].Tags[0] := '';
  Users[I].Tags[1] := Name + '#' + #0 + #200;
end;

begin
  S := '';
  Check('empty = empty', S = '');
  Check('empty < a', S < 'a');
  Check('a > empty', 'a' > S);
  S := 'a'#0'b';
  Writeln(Describe(S));
  Check('zero inside equal', S = 'a'#0'b');
  Check('zero inside differs', S <> 'a'#0'c');
  Check('zero inside less', S < 'a'#0'c');
  Check('prefix shorter', 'a'#0 < S);
  Check('zero below one', 'a'#0 < 'a'#1);
  S := #200#255'x';
  Check('high above z', S > 'z');
  Check('high >= itself', S >= #200#255'x');
  Check('high <= lower', S <= #200#254);
  S := S + #0;
  S := S + '';
  S := S + 'tail'#233;
  Writeln(Describe(S));
  T := S;
  S := 'changed';
  Writeln(Describe(T) + ' ' + S);
  C := 'q';
  Check('char = q', C = 'q');
  Check('char < r', C < 'r');

  AddUser('alice');
  AddUser('bob');
  AddUser('');
  for K := 0 to GetArrayLength(Users) - 1 do
  begin
    Users[K].Score := Users[K].Score + Length(Users[K].Name);
    Check('user ' + IntToStr(K) + ' is bob', Users[K].Name = 'bob');
    Check('user ' + IntToStr(K) + ' unnamed', Users[K].Name = '');
    Users[K].Tags[0] := Users[K].Tags[0] + 'x' + Users[K].Name;
    Writeln(Users[K].Tags[0] + ' ' + Describe(Users[K].Tags[1]) + ' ' + IntToStr(Users[K].Score));
  end;
  Users[1] := Users[0];
  Users[0].Name := 'carol';
  Writeln(Users[0].Name + ' ' + Users[1].Name);

  SetArrayLength(Words, 2);
  Words[0] := '!help';
  Words[1] := Words[0];
  Check('word is !help', Words[1] = '!help');
  Check('word is not !roll', Words[1] = '!roll');

  // Errors from the shared operations, with string constants on the way.
  V := 5;
  try Check('variant 5 = text', V = 'abc'); except Report('variant number against text'); end;
  V := 'abc';
  try V := V * 2; except Report('variant text times two'); end;
  try N := V; except Report('variant text into an integer'); end;
  try S := Users[7].Name; except Report('user 7'); end;
  try Users[K + 5].Name := 'far'; except Report('far user'); end;
  try Check('far user is x', Users[9].Name = 'x'); except Report('far user compared'); end;
  // A variable index past either end, read and written through the field's pointer.
  N := 3;
  try S := Users[N].Name; except Report('user 3'); end;
  N := -1;
  try Users[N].Score := 1; except Report('user -1'); end;
  N := 1;
  Writeln(Users[N].Name + ' ' + IntToStr(Users[N].Score));
  Writeln('done ' + S);
end.
