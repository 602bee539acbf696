unit Shapes;

interface

function Area(W, H: Integer): Integer;

implementation

function Area(W, H: Integer): Integer;
begin
  Area := W * H
end;

end.
