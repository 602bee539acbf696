program Payroll(input, output);
{ A small payroll ledger: reads employee records from a text file, works
  out gross pay, deductions and net pay, and prints a pay slip for each
  employee and a summary by department. }

const
  MaxEmployees = 200;
  MaxDepartments = 12;
  StandardHours = 40.0;
  OvertimeRate = 1.5;
  PensionRate = 0.05;
  UnionDues = 4.25;
  DataFileName = 'EMPLOYEE.DAT';
  SlipWidth = 60;

type
  NameString = string[30];
  DeptCode = 1..MaxDepartments;
  PayKind = (Hourly, Salaried, Contract);
  TaxBand = record
    Limit: real;
    Rate: real
  end;
  Employee = record
    Number: integer;
    Name: NameString;
    Dept: DeptCode;
    Kind: PayKind;
    HourlyRate: real;
    AnnualSalary: real;
    HoursWorked: real;
    InUnion: boolean
  end;
  EmployeeTable = array[1..MaxEmployees] of Employee;
  DeptTotals = array[DeptCode] of real;
  CharSet = set of char;

var
  Staff: EmployeeTable;
  StaffCount: integer;
  GrossByDept, NetByDept: DeptTotals;
  HeadCount: array[DeptCode] of integer;
  Bands: array[1..4] of TaxBand;
  DataFile: text;
  TotalGross, TotalNet, TotalTax: real;
  LineNo: integer;
  Digits: CharSet;
  ErrorCount: integer;

{ ---------------------------------------------------------------- }
{ Text helpers                                                      }
{ ---------------------------------------------------------------- }

function Trim(S: NameString): NameString;
var
  First, Last: integer;
begin
  First := 1;
  Last := Length(S);
  while (First <= Last) and (S[First] = ' ') do
    First := First + 1;
  while (Last >= First) and (S[Last] = ' ') do
    Last := Last - 1;
  if First > Last then
    Trim := ''
  else
    Trim := Copy(S, First, Last - First + 1)
end;

function UpperName(S: NameString): NameString;
var
  I: integer;
  Result: NameString;
begin
  Result := S;
  for I := 1 to Length(Result) do
    Result[I] := UpCase(Result[I]);
  UpperName := Result
end;

procedure Rule(Width: integer; Ch: char);
var
  I: integer;
begin
  for I := 1 to Width do
    Write(Ch);
  WriteLn
end;

function Money(Amount: real): string;
var
  Text: string[20];
begin
  Str(Amount:10:2, Text);
  Money := Text
end;

{ ---------------------------------------------------------------- }
{ Reading the employee file                                         }
{ ---------------------------------------------------------------- }

procedure ReportError(Message: string);
begin
  ErrorCount := ErrorCount + 1;
  WriteLn('Line ', LineNo, ': ', Message)
end;

function ReadNumber(var Line: string; var Pos: integer; var Ok: boolean): real;
var
  Start, Code: integer;
  Value: real;
begin
  while (Pos <= Length(Line)) and (Line[Pos] = ' ') do
    Inc(Pos);
  Start := Pos;
  while (Pos <= Length(Line)) and ((Line[Pos] in Digits) or (Line[Pos] = '.')) do
    Inc(Pos);
  Val(Copy(Line, Start, Pos - Start), Value, Code);
  Ok := (Code = 0) and (Pos > Start);
  if not Ok then
    Value := 0.0;
  ReadNumber := Value
end;

procedure ParseEmployee(Line: string; var E: Employee; var Ok: boolean);
var
  P: integer;
  KindChar: char;
  Field: real;

  procedure TakeName;
  var
    Stop: integer;
  begin
    Stop := P;
    while (Stop <= Length(Line)) and (Line[Stop] <> ';') do
      Stop := Stop + 1;
    E.Name := Trim(Copy(Line, P, Stop - P));
    P := Stop + 1
  end;

begin
  P := 1;
  Ok := True;
  E.Number := Round(ReadNumber(Line, P, Ok));
  if not Ok then
    Exit;
  P := P + 1;
  TakeName;
  Field := ReadNumber(Line, P, Ok);
  if Ok and (Field >= 1) and (Field <= MaxDepartments) then
    E.Dept := Trunc(Field)
  else
    Ok := False;
  while (P <= Length(Line)) and (Line[P] = ' ') do
    P := P + 1;
  if P <= Length(Line) then
    KindChar := UpCase(Line[P])
  else
    KindChar := '?';
  P := P + 1;
  case KindChar of
    'H': E.Kind := Hourly;
    'S': E.Kind := Salaried;
    'C': E.Kind := Contract;
  else
    Ok := False
  end;
  E.HourlyRate := 0.0;
  E.AnnualSalary := 0.0;
  if E.Kind = Salaried then
    E.AnnualSalary := ReadNumber(Line, P, Ok)
  else
    E.HourlyRate := ReadNumber(Line, P, Ok);
  E.HoursWorked := ReadNumber(Line, P, Ok);
  E.InUnion := Pos('U', Copy(Line, P, 255)) > 0
end;

procedure LoadStaff;
var
  Line: string;
  E: Employee;
  Ok: boolean;
begin
  StaffCount := 0;
  LineNo := 0;
  Assign(DataFile, DataFileName);
  {$I-}
  Reset(DataFile);
  {$I+}
  if IOResult <> 0 then
  begin
    WriteLn('Cannot open ', DataFileName);
    Halt(1)
  end;
  while not Eof(DataFile) do
  begin
    ReadLn(DataFile, Line);
    LineNo := LineNo + 1;
    if (Length(Line) > 0) and (Line[1] <> '*') then
    begin
      ParseEmployee(Line, E, Ok);
      if not Ok then
        ReportError('bad employee record')
      else if StaffCount >= MaxEmployees then
        ReportError('too many employees')
      else
      begin
        StaffCount := StaffCount + 1;
        Staff[StaffCount] := E
      end
    end
  end;
  Close(DataFile)
end;

{ ---------------------------------------------------------------- }
{ Pay calculation                                                   }
{ ---------------------------------------------------------------- }

procedure SetUpBands;
begin
  Bands[1].Limit := 250.0;   Bands[1].Rate := 0.0;
  Bands[2].Limit := 800.0;   Bands[2].Rate := 0.20;
  Bands[3].Limit := 2000.0;  Bands[3].Rate := 0.40;
  Bands[4].Limit := 1.0E9;   Bands[4].Rate := 0.45
end;

function GrossPay(var E: Employee): real;
var
  Overtime: real;
begin
  with E do
    case Kind of
      Hourly:
        begin
          if HoursWorked > StandardHours then
          begin
            Overtime := HoursWorked - StandardHours;
            GrossPay := StandardHours * HourlyRate + Overtime * HourlyRate * OvertimeRate
          end
          else
            GrossPay := HoursWorked * HourlyRate
        end;
      Salaried:
        GrossPay := AnnualSalary / 52.0;
      Contract:
        GrossPay := HoursWorked * HourlyRate
    end
end;

function IncomeTax(Gross: real): real;
var
  Band: integer;
  Lower, Tax, Slice: real;
begin
  Tax := 0.0;
  Lower := 0.0;
  Band := 1;
  repeat
    if Gross > Lower then
    begin
      if Gross < Bands[Band].Limit then
        Slice := Gross - Lower
      else
        Slice := Bands[Band].Limit - Lower;
      Tax := Tax + Slice * Bands[Band].Rate
    end;
    Lower := Bands[Band].Limit;
    Band := Band + 1
  until (Band > 4) or (Gross <= Lower);
  IncomeTax := Round(Tax * 100) / 100
end;

function Deductions(var E: Employee; Gross: real): real;
var
  Total: real;
begin
  Total := IncomeTax(Gross);
  if E.Kind <> Contract then
    Total := Total + Gross * PensionRate;
  if E.InUnion then
    Total := Total + UnionDues;
  Deductions := Total
end;

{ ---------------------------------------------------------------- }
{ Output                                                            }
{ ---------------------------------------------------------------- }

procedure PrintSlip(var E: Employee);
var
  Gross, Less, Net: real;

  procedure Item(Caption: string; Amount: real);
  begin
    WriteLn('  ', Caption, ' ':24 - Length(Caption), Money(Amount))
  end;

begin
  Gross := GrossPay(E);
  Less := Deductions(E, Gross);
  Net := Gross - Less;
  Rule(SlipWidth, '-');
  WriteLn('Employee ', E.Number:5, '  ', UpperName(E.Name));
  WriteLn('Department ', E.Dept:2);
  Item('Gross pay', Gross);
  Item('Income tax', IncomeTax(Gross));
  Item('Other deductions', Less - IncomeTax(Gross));
  Item('Net pay', Net);
  TotalGross := TotalGross + Gross;
  TotalNet := TotalNet + Net;
  TotalTax := TotalTax + IncomeTax(Gross);
  GrossByDept[E.Dept] := GrossByDept[E.Dept] + Gross;
  NetByDept[E.Dept] := NetByDept[E.Dept] + Net;
  Inc(HeadCount[E.Dept])
end;

procedure PrintSummary;
var
  D: DeptCode;
  Share: real;
begin
  Rule(SlipWidth, '=');
  WriteLn('Department   Staff        Gross          Net   Share');
  for D := 1 to MaxDepartments do
    if HeadCount[D] > 0 then
    begin
      if TotalGross > 0 then
        Share := GrossByDept[D] / TotalGross * 100
      else
        Share := 0;
      WriteLn(D:10, HeadCount[D]:8, Money(GrossByDept[D]):13, Money(NetByDept[D]):13,
        Share:7:1, '%')
    end;
  Rule(SlipWidth, '=');
  WriteLn('Total', StaffCount:13, Money(TotalGross):13, Money(TotalNet):13);
  WriteLn('Income tax withheld: ', Money(TotalTax));
  if ErrorCount > 0 then
    WriteLn(ErrorCount, ' records were skipped.')
end;

procedure ClearTotals;
var
  D: DeptCode;
begin
  TotalGross := 0.0;
  TotalNet := 0.0;
  TotalTax := 0.0;
  for D := 1 to MaxDepartments do
  begin
    GrossByDept[D] := 0.0;
    NetByDept[D] := 0.0;
    HeadCount[D] := 0
  end
end;

var
  I: integer;

begin
  ErrorCount := 0;
  Digits := ['0'..'9'];
  SetUpBands;
  ClearTotals;
  LoadStaff;
  if StaffCount = 0 then
    WriteLn('No employees.')
  else
  begin
    for I := 1 to StaffCount do
      PrintSlip(Staff[I]);
    PrintSummary
  end
end.
