program P;
type TColour = (Red, Green);
var C: TColour;
begin
  C := Green;
  C := TColour.Red;
end.
