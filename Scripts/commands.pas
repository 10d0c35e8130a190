program Commands;
// Answers chat commands that start with "!".
//
// The chat server's event format is its own; this script assumes text events of the form
//   msg <user> <channel> <text>
// for example "msg Ann main !roll 20". It knows these commands:
//   !help          lists the commands
//   !time          the bot's local time (read from the database: SQLite's strftime)
//   !roll [N]      a random number from 1 to N (6 when N is missing or not a number from 2 up)
//   !say <text>    the bot repeats the text in the channel
// Replies go to the channel with mes. Everything else is ignored.
var
  ev, user, ch, text, command, now: string;
  sides: Longint;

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

begin
  ev := DataReceived;
  if NextWord(ev) <> 'msg' then Exit;
  user := NextWord(ev);
  ch := NextWord(ev);
  text := Trim(ev);
  if Copy(text, 1, 1) <> '!' then Exit;
  command := LCase(NextWord(text));
  text := Trim(text);

  if command = '!help' then
    mes(ch, 'Команды: !help, !time, !roll [N], !say <текст>, !count, !top')
  else if command = '!time' then
  begin
    now := getsql('SELECT strftime(''%H:%M'', ''now'', ''localtime'')');
    if now = '' then now := 'неизвестно';
    mes(ch, user + ', сейчас ' + now);
  end
  else if command = '!roll' then
  begin
    sides := StrToIntDef(NextWord(text), 6);
    if sides < 2 then sides := 6;
    mes(ch, user + ' бросает кубик d' + IntToStr(sides) + ': ' + IntToStr(rnd(sides) + 1));
  end
  else if command = '!say' then
  begin
    if text <> '' then mes(ch, text);
  end;
end.
