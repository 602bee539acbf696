program P;
type
  TGrid = class
    FCells: array of Integer;
    function GetCell(I: Integer): Integer;
    procedure SetCell(I: Integer; V: Integer);
    function Stored: Boolean;
    property Cell[I: Integer]: Integer read GetCell write SetCell; default;
    property Width: Integer index 3 read GetCell stored Stored default 7;
  end;
function TGrid.GetCell(I: Integer): Integer; begin end;
procedure TGrid.SetCell(I: Integer; V: Integer); begin end;
function TGrid.Stored: Boolean; begin end;
var G: TGrid;
begin
  G.Cell[1] := G[2];
end.
