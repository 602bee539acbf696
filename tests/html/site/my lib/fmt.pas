unit Fmt;

interface

procedure Show(N: Integer);

implementation

procedure Show(N: Integer);
begin
  writeln('= ', N)
end;

end.
