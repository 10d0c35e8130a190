program BinaryPayload;
// A datagram payload reaches the script byte for byte, zero bytes included; a script picks it apart with
// Copy, tohex and todec.
var
  payload: string;
begin
  payload := DataReceived;
  Writeln('length ' + IntToStr(Length(payload)));
  Writeln('bytes reversed ' + tohex(payload));
  Writeln('code ' + IntToStr(todec(tohex(Copy(payload, 1, 4)))));
  Writeln('text ' + Copy(payload, 9, 5));
end.
