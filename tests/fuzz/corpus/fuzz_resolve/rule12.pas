program P;
type
  TEntry = record
    Name: string;
    Index: Integer;
    Message: string;
  end;
procedure Show(const Section, Read: string; &Begin: Integer);
begin
  Write(Section, Read, &Begin);
end;
var E: TEntry;
begin
  E.Name := 'x';
  E.Index := 1;
end.
