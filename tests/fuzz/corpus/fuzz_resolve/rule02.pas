unit U;
interface
type
  TFoo = class
  private
    FCount: Integer;
  public
    procedure Bump;
    property Count: Integer read FCount write FCount;
  end;
var FCount: Integer;
implementation
procedure TFoo.Bump;
begin
  FCount := Count + 1;
  Self.FCount := 0;
end;
end.
