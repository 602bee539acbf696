program P;
procedure Ext(A: Integer); cdecl; external 'c' name 'ext';
procedure Over; virtual; overload;
begin
end;
var Name, External: Integer;
begin
  Name := External;
end.
