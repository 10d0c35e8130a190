program ExternalMissingLibrary;
// A library that cannot be loaded makes the whole script fail to load, even though nothing calls it.
procedure Nothing; external 'nothing@libqova-no-such-library.so cdecl';

begin
  Writeln('never runs');
end.
