program P;
procedure Put(A: Integer); overload; begin end;
procedure Put(A, B: Integer); overload; begin end;
procedure Put(const S: string); overload; begin end;
begin
  Put(1, 2);
  Put(3);
end.
