program P;
type
  TChild = class(TComponent)
    procedure Loaded; override;
  end;
procedure TChild.Loaded;
begin
  inherited Loaded;
end;
begin
end.
