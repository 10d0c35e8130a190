begin
  Writeln('before');
  Writeln(Foo);
end.
