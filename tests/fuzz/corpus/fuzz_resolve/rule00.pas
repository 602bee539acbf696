program P;
var X: Integer;
procedure Q;
var X: Integer;
begin
  X := 1;
end;
begin
  X := 2; Q;
end.
