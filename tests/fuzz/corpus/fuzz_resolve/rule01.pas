program P;
procedure Outer(A: Integer);
var B: Integer;
  procedure Inner;
  begin
    B := A;
  end;
begin
  Inner;
end;
begin
end.
