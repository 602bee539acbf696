{ The compiler as the judge of name resolution.

  Runs as Free Pascal's compiler with browser information for every symbol
  (-b -bl) and, once the program or unit has compiled, prints every
  declaration the compiler made and every reference it recorded to it.

    kelda-judge [--out=FILE] FPC-OPTION... SOURCE

  Each line is tab-separated (README.md in this folder describes the form):

    decl    FILE LINE COLUMN KIND NAME OWNER
    heading FILE LINE COLUMN KIND NAME DECLFILE DECLLINE DECLCOLUMN
    ref     FILE LINE COLUMN KIND NAME DECLFILE DECLLINE DECLCOLUMN

  A declaration is printed when it lies in a file this run compiled or when
  something refers to it; each of its references follows it. }
program judge;

{$mode objfpc}{$H+}

uses
  SysUtils, globtype, cclasses, comphook, compiler, fmodule, finput,
  symconst, symbase, symtype, symdef, symsym, crefs;

var
  Lines: Text;
  { Symtables and symbols already printed: a generic and its
    specialisations, or an enumeration value inserted in two tables, are
    reached more than once. }
  Visited: TFPHashList;

{ The file of a position as the compiler opened it, '' when it has none. }
function FileOf(const Pos: tfileposinfo): string;
var
  F: tinputfile;
begin
  Result := '';
  if Pos.line <= 0 then
    Exit;
  F := get_source_file(Pos.moduleindex, Pos.fileindex);
  if Assigned(F) then
    Result := F.path + F.name;
end;

{ Whether the module's own declarations are wanted: those of a module
  whose sources the compiler found and whose implementation it holds. The
  installed units come without their sources. }
function Compiled(M: tmodule): Boolean;
begin
  Result := Assigned(M) and M.sources_avail and Assigned(M.localsymtable);
end;

function FirstVisit(P: Pointer): Boolean;
var
  Key: string;
begin
  Key := HexStr(PtrUInt(P), SizeOf(Pointer) * 2);
  Result := Visited.Find(Key) = nil;
  if Result then
    Visited.Add(Key, P);
end;

function DefName(D: TDef): string;
begin
  if Assigned(D.typesym) then
    Result := D.typesym.RealName
  else if (D is tabstractrecorddef) and Assigned(tabstractrecorddef(D).objrealname) then
    Result := tabstractrecorddef(D).objrealname^
  else
    Result := '';
  { The compiler names anonymous types with a leading '$'. }
  if (Result = '') or (Result[1] = '$') then
    Result := '(anonymous)';
end;

{ The dotted names of the routines, types and module around a symtable:
  'prog.TFoo.Bar' for the locals of the method TFoo.Bar of program prog. }
function OwnerName(St: TSymtable): string;
var
  D: TDefEntry;
  M: tmodule;
begin
  if St = nil then
    Exit('');
  if St.symtabletype in [globalsymtable, staticsymtable] then
  begin
    { A symtable knows its module by the module's id, which is not the
      index that positions use. }
    M := tmodule(loaded_units.First);
    while Assigned(M) and (M.moduleid <> St.moduleid) do
      M := tmodule(M.Next);
    if Assigned(M) and Assigned(M.realmodulename) then
      Exit(M.realmodulename^);
    Exit('');
  end;
  D := St.defowner;
  if D = nil then
    Exit('(' + IntToStr(Ord(St.symtabletype)) + ')');
  if D is tprocdef then
    Result := OwnerName(D.owner) + '.' + tprocdef(D).procsym.RealName
  else if D is TDef then
    Result := OwnerName(D.owner) + '.' + DefName(TDef(D))
  else
    Result := OwnerName(D.owner);
end;

{ Whether Sym is the enumeration's own copy of a value that the compiler
  also declared in the scope around the enumeration, where the references
  go. }
function EnumCopy(Sym: TSym): Boolean;
var
  Outer: TSymEntry;
begin
  Result := False;
  if (Sym.typ <> enumsym) or (Sym.Owner.symtabletype <> enumsymtable) or
    not Assigned(Sym.Owner.defowner) or not Assigned(Sym.Owner.defowner.owner) then
    Exit;
  Outer := Sym.Owner.defowner.owner.Find(Sym.Name);
  Result := (Outer is TSym) and (TSym(Outer).typ = enumsym) and
    (TSym(Outer).fileinfo.line = Sym.fileinfo.line) and
    (TSym(Outer).fileinfo.column = Sym.fileinfo.column);
end;

procedure PrintSym(Sym: TSym);
var
  Kind, DeclFile, Tail: string;
  Ref: TLinkedListItem;
  Has: Boolean;
  I: Integer;
begin
  if (Sym.RealName = '') or (Pos('$', Sym.RealName) > 0) then
    Exit;
  Has := Assigned(Sym.reflist) and Assigned(Sym.reflist.First);
  DeclFile := FileOf(Sym.fileinfo);
  if ((DeclFile = '') or EnumCopy(Sym)) and not Has then
    Exit;
  { Symbols of units loaded from their compiled form are printed only when
    this run refers to them. }
  if not Has and not Compiled(get_module(Sym.fileinfo.moduleindex)) then
    Exit;
  WriteStr(Kind, Sym.typ);
  WriteLn(Lines, 'decl'#9, DeclFile, #9, Sym.fileinfo.line, #9, Sym.fileinfo.column, #9,
    Kind, #9, Sym.RealName, #9, OwnerName(Sym.Owner));
  Tail := Kind + #9 + Sym.RealName + #9 + DeclFile + #9 + IntToStr(Sym.fileinfo.line) +
    #9 + IntToStr(Sym.fileinfo.column);
  { One procsym stands for every overload of its name in its scope and the
    references go to it; each routine's own heading (its last one: the body
    of a method or a forward routine) is named here. }
  if Sym is tprocsym then
    for I := 0 to tprocsym(Sym).ProcdefList.Count - 1 do
      with tprocdef(tprocsym(Sym).ProcdefList[I]).fileinfo do
        if (line > 0) and ((line <> Sym.fileinfo.line) or (column <> Sym.fileinfo.column)) then
          WriteLn(Lines, 'heading'#9, FileOf(tprocdef(tprocsym(Sym).ProcdefList[I]).fileinfo),
            #9, line, #9, column, #9, Tail);
  if not Has then
    Exit;
  Tail := Kind + #9 + Sym.RealName + #9 + DeclFile + #9 + IntToStr(Sym.fileinfo.line) +
    #9 + IntToStr(Sym.fileinfo.column);
  Ref := Sym.reflist.First;
  while Assigned(Ref) do
  begin
    with TRefItem(Ref).refinfo do
      WriteLn(Lines, 'ref'#9, FileOf(TRefItem(Ref).refinfo), #9, line, #9, column, #9, Tail);
    Ref := Ref.Next;
  end;
end;

procedure WalkSymtable(St: TSymtable); forward;

procedure WalkDef(D: TDef);
begin
  if (D = nil) or not FirstVisit(D) then
    Exit;
  { The compiler makes unnamed procedural types of its own, placed at
    whatever token it was reading; their parameters name nothing a source
    can refer to. }
  if (D is tprocvardef) and not Assigned(D.typesym) then
    Exit;
  if D is tabstractprocdef then
  begin
    WalkSymtable(tabstractprocdef(D).parast);
    if D is tprocdef then
      WalkSymtable(tprocdef(D).localst);
  end
  else if D is tabstractrecorddef then
    WalkSymtable(tabstractrecorddef(D).symtable)
  else if D is tenumdef then
    WalkSymtable(tenumdef(D).symtable);
end;

procedure WalkSymtable(St: TSymtable);
var
  I: Integer;
  Sym: TSym;
begin
  if (St = nil) or not FirstVisit(St) then
    Exit;
  for I := 0 to St.SymList.Count - 1 do
  begin
    Sym := TSym(St.SymList[I]);
    if FirstVisit(Sym) then
      PrintSym(Sym);
  end;
  if Assigned(St.DefList) then
    for I := 0 to St.DefList.Count - 1 do
      WalkDef(TDef(St.DefList[I]));
end;

procedure ExtractSymbols;
var
  M: tmodule;
begin
  Visited := TFPHashList.Create;
  try
    M := tmodule(loaded_units.First);
    while Assigned(M) do
    begin
      WalkSymtable(M.globalsymtable);
      WalkSymtable(M.localsymtable);
      M := tmodule(M.Next);
    end;
  finally
    Visited.Free;
  end;
end;

procedure Nothing;
begin
end;

var
  Cmd, Arg, OutName: string;
  I, Status: Integer;
begin
  OutName := '';
  Cmd := '-b -bl';
  for I := 1 to ParamCount do
  begin
    Arg := ParamStr(I);
    if (I = 1) and (Copy(Arg, 1, 6) = '--out=') then
    begin
      OutName := Copy(Arg, 7, MaxInt);
      Continue;
    end;
    { The compiler takes its options as one line split at blanks. }
    if (Arg = '') or (Pos(' ', Arg) > 0) then
    begin
      WriteLn(StdErr, 'judge: an argument with a blank cannot be passed on: "', Arg, '"');
      Halt(2);
    end;
    Cmd := Cmd + ' ' + Arg;
  end;
  if ParamCount < 1 then
  begin
    WriteLn(StdErr, 'usage: judge [--out=FILE] FPC-OPTION... SOURCE');
    Halt(2);
  end;
  if OutName = '' then
    Lines := System.Output
  else
  begin
    Assign(Lines, OutName);
    Rewrite(Lines);
  end;
  do_initsymbolinfo := @Nothing;
  do_donesymbolinfo := @Nothing;
  do_extractsymbolinfo := @ExtractSymbols;
  Status := Compile(Cmd);
  if OutName <> '' then
    Close(Lines);
  Halt(Status);
end.
