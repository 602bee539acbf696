program P;
type TNotify = procedure(Sender: TObject) of object;
var Sender: Integer;
begin
  Sender := 1;
end.
