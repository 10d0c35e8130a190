program Database;
// sql runs statements, getsql returns the first field of the first row (empty when there is none); the
// database is base.db in the current folder, created on first use.
var
  n: string;
begin
  sql('CREATE TABLE people (id INTEGER, name TEXT)');
  sql('INSERT INTO people VALUES (1, ''Ann'')');
  sql('INSERT INTO people VALUES (2, ''Bob'')');
  Writeln('name of 2: ' + getsql('SELECT name FROM people WHERE id = 2'));
  n := getsql('SELECT COUNT(*) FROM people');
  Writeln('rows: ' + n);
  Writeln('missing: [' + getsql('SELECT name FROM people WHERE id = 3') + ']');
  sql('UPDATE people SET name = ''Anna'' WHERE id = 1');
  Writeln('first by id: ' + getsql('SELECT name FROM people ORDER BY id'));
  Writeln('rows as number: ' + IntToStr(StrToInt(n) * 10));
end.
