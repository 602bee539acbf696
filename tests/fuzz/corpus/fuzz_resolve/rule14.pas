program P;
procedure Take(var A: Integer; B: Integer; out C: Integer); begin end;
var I, J, K: Integer; S: string;
begin
  for I := 1 to 2 do Take(J, K, I);
  Inc(K); ReadLn(S); SetLength(S, J);
end.
