program Counter;
// Counts the messages of every user in the database and answers "!count" and "!top".
//
// The chat server's event format is its own; this script assumes text events of the form
//   msg <user> <channel> <text>
// for example "msg Ann main hello". Every such event adds one to the user's count; the text
//   !count   answers "<user>, сообщений: N" in the channel
//   !top     names the user with the most messages
// The counts live in the table msg_count of the bot's database, created here when it is missing. The
// SQL is plain enough for SQLite and PostgreSQL. Chat texts never go into a statement unquoted: SqlText
// doubles every quote, so a user named O'Neil is counted, not run as SQL.
var
  ev, user, ch, text, who: string;

function NextWord(var s: string): string;
var
  p: Longint;
begin
  p := Pos(' ', s);
  if p = 0 then
  begin
    Result := s;
    s := '';
  end
  else
  begin
    Result := Copy(s, 1, p - 1);
    Delete(s, 1, p);
  end;
end;

// s as an SQL string literal.
function SqlText(s: string): string;
var
  i: Longint;
begin
  Result := '''';
  for i := 1 to Length(s) do
  begin
    if s[i] = '''' then Result := Result + '''';
    Result := Result + s[i];
  end;
  Result := Result + '''';
end;

begin
  ev := DataReceived;
  if NextWord(ev) <> 'msg' then Exit;
  user := NextWord(ev);
  ch := NextWord(ev);
  text := LCase(Trim(ev));
  if user = '' then Exit;

  sql('CREATE TABLE IF NOT EXISTS msg_count (usr VARCHAR(100) PRIMARY KEY, n INTEGER NOT NULL)');
  who := SqlText(user);
  sql('INSERT INTO msg_count (usr, n) SELECT ' + who + ', 0 WHERE NOT EXISTS ' +
      '(SELECT 1 FROM msg_count WHERE usr = ' + who + ')');
  sql('UPDATE msg_count SET n = n + 1 WHERE usr = ' + who);

  if text = '!count' then
    mes(ch, user + ', сообщений: ' + getsql('SELECT n FROM msg_count WHERE usr = ' + who))
  else if text = '!top' then
    mes(ch, 'Ѕольше всех пишет ' + getsql('SELECT usr FROM msg_count ORDER BY n DESC, usr LIMIT 1'));
end.
