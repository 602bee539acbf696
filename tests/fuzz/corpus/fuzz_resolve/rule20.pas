program P;
label Again;
type TPair = record A, B: Integer; end;
const Pair: TPair = (A: 1; B: 2);
begin
Again:
  try
  except
    on E: Exception do WriteLn(E.Message);
  end;
  goto Again;
end.
