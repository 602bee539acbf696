program P;
type
  PNode = ^TNode;
  TNode = record
    Next: PNode;
    Value: Integer;
  end;
var N: PNode;
begin
  N^.Next^.Value := 1;
  N.Value := 2;
end.
