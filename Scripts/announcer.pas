program Announcer;
// Timer announcements: every hour the bot reminds the channel of its commands, and at half past every
// hour of the clock it suggests a break.
//
// Runs on the bot's own timer events, whose text is "onHour" or "onMinute"; chat events are ignored.
// The channel and the texts are constants below: change them for your chat. The clock is read from the
// database (SQLite's strftime); with another database driver replace the query in ClockTime.
const
  Channel = 'main';
  HourlyText = 'Напишите !help, чтобы узнать команды бота.';

function ClockTime(format: string): string;
begin
  Result := getsql('SELECT strftime(''' + format + ''', ''now'', ''localtime'')');
end;

begin
  if DataReceived = 'onHour' then
    mes(Channel, 'Сейчас ' + ClockTime('%H:%M') + '. ' + HourlyText)
  else if DataReceived = 'onMinute' then
  begin
    // The minute timer runs from the bot's start, not from the full minute, so the clock decides.
    if ClockTime('%M') = '30' then
      mes(Channel, 'Уже ' + ClockTime('%H:%M') + '. Не забывайте отдыхать!');
  end;
end.
