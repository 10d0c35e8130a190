program ChatCommands;
// Every chat command, in order; without --server each datagram goes to standard error as hex bytes.
begin
  mes('main', 'hi');
  mes('', '');
  mes2('ch', 'x');
  tema('main', 'topic');
  priv('u1', 'psst');
  ban('u', 'c', 'r', 1, 2, 3, 60);
  ban('u', 'c', 'r', -1, 0, 0, 0);
  privat('bob', '10.0.0.1', 'hey');
  exitpriv('bob', '10.0.0.1');
  Creatchanel(2, 'x');
  newChanal('x');
  ChanalList;
  ChanalList();
  mes('главный', 'Привет');
  Writeln('sent');
end.
