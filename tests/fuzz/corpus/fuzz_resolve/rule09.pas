program P;
type
  generic TBox<T> = class
    Item: T;
    function Get: T;
  end;
  TIntBox = specialize TBox<Integer>;
function TBox.Get: T;
begin
  Result := Item;
end;
begin
end.
