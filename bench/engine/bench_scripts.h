// Scripts the benchmarks run: a typical bot script, a generated large one, and interpreter kernels.
#pragma once

#include <string>

namespace qova::bench {

// About 200 lines, shaped like the scripts bots actually run: pick the event apart, dispatch on the
// command code and on chat commands typed by users, answer through the chat functions.
inline std::string TypicalBotScript() {
  // The main block skips the five named timer and lifecycle events, then takes a code and three
  // length-counted fields in the order TypicalBotEvent writes them; a count outside what is left
  // empties the rest, so later fields come out as ''. The case runs three times, so for code 1 and
  // the text "!roll 20" HandleMessage passes the rudeness check, SplitWords gives ['!roll', '20'],
  // and HandleCommand sends one mes each round: three replies per script per event. Any other code
  // only raises Count, which ends in one Writeln instead of chat commands.
  return R"(program ChatHelper;
const
  CodeMessage = 1;
  CodeJoin = 2;
  CodeLeave = 3;
  CodePrivate = 4;
  MainChannel = 'main';
  MaxWarnings = 3;

type
  TUserInfo = record
    Name: string;
    Warnings: integer;
    Score: integer;
  end;

var
  Data, Channel, User, Text, Answer: string;
  Code, I, Count: integer;
  Users: array of TUserInfo;
  Words: array of string;

function ReadField(var S: string): string;
var
  Len: integer;
begin
  Result := '';
  if Length(S) < 4 then exit;
  Len := todec(tohex(Copy(S, 1, 4)));
  if (Len < 0) or (Len > Length(S) - 4) then
  begin
    S := '';
    exit;
  end;
  Result := Copy(S, 5, Len);
  Delete(S, 1, 4 + Len);
end;

function ReadCode(var S: string): integer;
begin
  Result := -1;
  if Length(S) < 4 then exit;
  Result := todec(tohex(Copy(S, 1, 4)));
  Delete(S, 1, 4);
end;

procedure SplitWords(S: string);
var
  P, N: integer;
  Rest: string;
begin
  Rest := Trim(S);
  N := 0;
  SetArrayLength(Words, 0);
  while Rest <> '' do
  begin
    P := Pos(' ', Rest);
    SetArrayLength(Words, N + 1);
    if P = 0 then
    begin
      Words[N] := Rest;
      Rest := '';
    end
    else
    begin
      Words[N] := Copy(Rest, 1, P - 1);
      Rest := Trim(Copy(Rest, P + 1, Length(Rest)));
    end;
    N := N + 1;
  end;
end;

function FindUser(Name: string): integer;
var
  K: integer;
begin
  Result := -1;
  for K := 0 to GetArrayLength(Users) - 1 do
    if LCase(Users[K].Name) = LCase(Name) then
    begin
      Result := K;
      exit;
    end;
end;

function AddUser(Name: string): integer;
var
  N: integer;
begin
  N := GetArrayLength(Users);
  SetArrayLength(Users, N + 1);
  Users[N].Name := Name;
  Users[N].Warnings := 0;
  Users[N].Score := 0;
  Result := N;
end;

procedure Warn(Index: integer; Reason: string);
begin
  Users[Index].Warnings := Users[Index].Warnings + 1;
  if Users[Index].Warnings >= MaxWarnings then
  begin
    ban(Users[Index].Name, Channel, Reason, 1, 0, 0, 10);
    Users[Index].Warnings := 0;
  end
  else
    mes(Channel, Users[Index].Name + ', warning ' + IntToStr(Users[Index].Warnings) + ': ' + Reason);
end;

function IsRude(S: string): boolean;
var
  L: string;
begin
  L := LCase(S);
  Result := (Pos('spam', L) > 0) or (Pos('flood', L) > 0) or (Pos('idiot', L) > 0);
end;

procedure HandleCommand(Index: integer);
var
  Sides, Roll: integer;
begin
  if GetArrayLength(Words) = 0 then exit;
  if Words[0] = '!help' then
    mes(Channel, 'Commands: !help !roll N !score !top !hex TEXT')
  else if Words[0] = '!roll' then
  begin
    Sides := 6;
    if GetArrayLength(Words) > 1 then Sides := StrToIntDef(Words[1], 6);
    if Sides < 2 then Sides := 2;
    Roll := rnd(Sides) + 1;
    Users[Index].Score := Users[Index].Score + Roll;
    mes(Channel, Users[Index].Name + ' rolls ' + IntToStr(Roll) + ' of ' + IntToStr(Sides));
  end
  else if Words[0] = '!score' then
    mes(Channel, Users[Index].Name + ': ' + IntToStr(Users[Index].Score))
  else if Words[0] = '!hex' then
  begin
    if GetArrayLength(Words) > 1 then mes(Channel, tohex(Words[1]));
  end
  else
    mes(Channel, 'Unknown command ' + Words[0]);
end;

procedure HandleMessage;
var
  Index: integer;
begin
  Index := FindUser(User);
  if Index < 0 then Index := AddUser(User);
  if IsRude(Text) then
  begin
    Warn(Index, 'mind your words');
    exit;
  end;
  SplitWords(Text);
  if (GetArrayLength(Words) > 0) and (Copy(Words[0], 1, 1) = '!') then
    HandleCommand(Index);
end;

procedure HandleJoin;
begin
  if FindUser(User) < 0 then AddUser(User);
  privat(User, '127.0.0.1', 'Welcome to ' + Channel + ', ' + User + '!');
end;

procedure HandleLeave;
var
  Index: integer;
begin
  Index := FindUser(User);
  if Index >= 0 then
    Users[Index].Warnings := 0;
end;

begin
  Data := DataReceived;
  if (Data = 'onStart') or (Data = 'onClose') or (Data = 'onSecond') or (Data = 'onMinute') or
     (Data = 'onHour') then
    exit;
  Code := ReadCode(Data);
  Channel := ReadField(Data);
  User := ReadField(Data);
  Text := ReadField(Data);
  if Channel = '' then Channel := MainChannel;
  for I := 1 to 3 do
  begin
    case Code of
      CodeMessage: HandleMessage;
      CodeJoin: HandleJoin;
      CodeLeave: HandleLeave;
      CodePrivate: privat(User, '127.0.0.1', 'I only answer in ' + MainChannel);
    else
      Count := Count + 1;
    end;
  end;
  Answer := '';
  for I := 0 to GetArrayLength(Users) - 1 do
    Answer := Answer + Users[I].Name + '=' + IntToStr(Users[I].Score) + ' ';
  if Count > 0 then Writeln('unknown event code ' + IntToStr(Code));
end.
)";
}

// The event the typical script handles: a chat message "!roll 20" from "alice" in "main".
inline std::string TypicalBotEvent() {
  // Four bytes, least significant first: u32(4) gives the bytes 04 00 00 00.
  const auto u32 = [](unsigned v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // A field is its length as four bytes and then its text: counted("main") is u32(4) + "main",
  // eight bytes in all.
  const auto counted = [&](const std::string& t) { return u32(static_cast<unsigned>(t.size())) + t; };
  // Code 1 is CodeMessage in the typical script; the event is 4 + 8 + 9 + 12 = 33 bytes, with
  // "alice" and "!roll 20" counted as 5 and 8.
  return u32(1) + counted("main") + counted("alice") + counted("!roll 20");
}

// A long script: `procedures` procedures of about ten lines each, all called from the main block.
inline std::string GeneratedScript(int procedures) {
  // Total carries the value through every step; Log is only written by the branch on long results.
  std::string s = "program Generated;\r\nvar\r\n  Total: integer;\r\n  Log: string;\r\n\r\n";
  for (int i = 0; i < procedures; ++i) {
    const std::string n = std::to_string(i);
    // Names and the constant both come from i, so each procedure is distinct text and each name is
    // declared once.
    s += "function Step" + n + "(X: integer): integer;\r\n";
    s += "var\r\n  K: integer;\r\n  T: string;\r\nbegin\r\n";
    s += "  Result := X;\r\n";
    // Multiplication and mod bind alike and go left to right, so the term is (K * n) mod 7: for n
    // = 3 the loop adds 3, 6 and 2, eleven in all.
    s += "  for K := 1 to 3 do\r\n    Result := Result + K * " + n + " mod 7;\r\n";
    s += "  if Result > 1000000 then Result := Result - 1000000;\r\n";
    s += "  T := IntToStr(Result);\r\n  if Length(T) > 6 then Log := Copy(T, 1, 3);\r\nend;\r\n\r\n";
  }
  s += "begin\r\n  Total := 0;\r\n";
  // Each call takes the previous result, so the main block runs every procedure once, in
  // declaration order.
  for (int i = 0; i < procedures; ++i) s += "  Total := Step" + std::to_string(i) + "(Total);\r\n";
  s += "end.\r\n";
  return s;
}

// Plain double recursion: Fib(25) makes 242,785 calls and sets R to 75,025, so the time is mostly
// call and return.
inline std::string FibScript() {
  return R"(program Fib;
var R: integer;
function Fib(N: integer): integer;
begin
  if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2);
end;
begin
  R := Fib(25);
end.
)";
}

// One million rounds of multiply, mod and div on integers, with no calls and no strings.
inline std::string ArithmeticLoopScript() {
  return R"(program Loop;
var I, A, B: integer;
begin
  A := 0;
  B := 7;
  for I := 1 to 1000000 do
    A := (A + I * B) mod 1000003 - I div 3;
end.
)";
}

// 100,000 appends of two characters, ending at 200,000 characters; each round assigns a new
// concatenation to S.
inline std::string StringBuildScript() {
  return R"(program Build;
var I: integer; S: string;
begin
  S := '';
  for I := 1 to 100000 do
    S := S + 'ab';
end.
)";
}

// The array gets its full length once, before the loops, so the two loops time indexed writes and
// reads, not growth.
inline std::string ArrayFillSumScript() {
  return R"(program Arrays;
var I, Sum: integer; A: array of integer;
begin
  SetArrayLength(A, 100000);
  for I := 0 to 99999 do
    A[I] := I * 3;
  Sum := 0;
  for I := 0 to 99999 do
    Sum := Sum + A[I];
end.
)";
}

}  // namespace qova::bench
