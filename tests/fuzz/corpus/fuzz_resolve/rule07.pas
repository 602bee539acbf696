unit U;
interface
procedure Shown(A: Integer);
implementation
procedure Hidden; forward;
procedure Shown(A: Integer);
begin
  Hidden;
end;
procedure Hidden;
begin
end;
end.
