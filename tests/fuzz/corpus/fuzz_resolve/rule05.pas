program P;
type TPoint = record X, Y: Integer; end;
var Pt: TPoint; X: Integer; F: TForeign;
procedure Paint; begin end;
begin
  with Pt do X := Y;
  with F do begin X := 1; Paint; end;
  X := Pt.Y;
end.
