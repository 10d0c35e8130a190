program DefaultEventAndPayload;
// Without --event the event is onStart. (The payload case below feeds bytes with --event-hex.)
begin
  Writeln('event ' + DataReceived);
end.
