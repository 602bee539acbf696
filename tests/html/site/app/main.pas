program Main;

uses Shapes, Fmt;

var
  Total: Integer;

procedure Twice;
begin
  Total := Total * 2
end;

begin
  Total := Area(2, 3);
  Twice;
  Show(Total)
end.
