program P;
type
  TB = class;
  TA = class
    B: TB;
  end;
  TB = class
    Count: Integer;
  end;
var A: TA;
begin
  A.B.Count := 1;
end.
