program P;
var A: Integer;
type = = ) ( ] strange Thing;
procedure Q; begin A := ) ( Fog end;
var B: Integer;
begin
  B := A;
end.
