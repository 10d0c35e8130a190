program Greeter;
// Greets everyone who joins a channel, in that channel.
//
// The chat server's event format is its own; this script assumes text events of the form
//   join <user> <channel>
// (words separated by single spaces), for example "join Ann main", and answers with
//   mes(<channel>, 'Привет, <user>! Добро пожаловать в <channel>.')
// Other events (the timers, other messages) are ignored. Adapt NextWord and the test of the first word
// to the format of your server.
var
  ev, kind, user, ch: string;

// Cuts the first word off s and returns it; s keeps the rest without the separating space.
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
  kind := NextWord(ev);
  if kind = 'join' then
  begin
    user := NextWord(ev);
    ch := NextWord(ev);
    if (user <> '') and (ch <> '') then
    begin
      mes(ch, 'Привет, ' + user + '! Добро пожаловать в ' + ch + '.');
      Writeln('greeted ' + user + ' in ' + ch);
    end;
  end;
end.
