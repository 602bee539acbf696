unit Mine;
interface
uses SysUtils;
var Total: Integer;
implementation
procedure Clear;
begin
  Mine.Total := 0;
  SysUtils.Beep;
  FreeAndNil(Total);
end;
end.
