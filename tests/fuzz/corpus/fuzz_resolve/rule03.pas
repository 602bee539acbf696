program P;
type
  TBase = class(TObject)
    Size: Integer;
    procedure Grow; virtual;
  end;
  TChild = class(TBase)
    procedure Grow; override;
  end;
procedure TBase.Grow; begin end;
procedure TChild.Grow;
begin
  inherited Grow;
  Size := 2;
end;
begin
end.
