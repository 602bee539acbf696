program P;
type
  TList<T> = class
    procedure Add(const Value: T);
  end;
procedure TList<T>.Add(const Value: T);
begin
end;
var L: TList<Integer>;
begin
  L.Add(1);
end.
