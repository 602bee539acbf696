unit U;
interface
type TIni = class
  constructor Create(const AName: string; AFlag: Boolean);
  constructor Create(const AName: string; ACount: Integer);
end;
implementation
constructor TIni.Create(const AName: string; ACount: Integer);
begin
end;
end.
