program UsesClasses;
uses Classes;
begin
  Writeln('never runs');
end.
