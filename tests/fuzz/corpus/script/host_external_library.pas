program ExternalLibrary;
// Procedures of a system library declared with EXTERNAL 'Function@Library [convention]' are called like
// script functions.
function CAbs(n: Longint): Longint; external 'abs@libc.so.6 cdecl';
function CToUpper(c: Longint): Longint; external 'toupper@libc.so.6';

begin
  Writeln('abs(-42) = ' + IntToStr(CAbs(-42)) + ', abs(7) = ' + IntToStr(CAbs(7)));
  Writeln('toupper(97) = ' + IntToStr(CToUpper(97)) + ' ' + Chr(CToUpper(Ord('q'))));
end.
