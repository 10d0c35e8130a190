procedure Beep2(freq, dur: Longint); external 'kernel32';

begin
  Beep2(440, 100);
end.
