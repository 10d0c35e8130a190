procedure Later; forward;

begin
  Writeln('the forward procedure never gets a body');
end.
