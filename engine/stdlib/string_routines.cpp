// Conversions between integers and text, string editing, padding, and the hidden routine behind the
// compiler's ASSIGNED.
#include <charconv>
#include <cstring>
#include <string>

#include "engine/front/int_text.h"
#include "engine/front/names.h"
#include "engine/stdlib/routines.h"
#include "engine/stdlib/text_edit.h"

namespace qova {
namespace {

constexpr const char* kOutOfStringRange = "Out Of String Range";

// The engine string limit and the run's memory budget, checked before a routine builds a long result
// in ordinary memory.
void CheckLength(std::int64_t length) {
  if (length > 0) EngineStringCheckLength(static_cast<std::uint64_t>(length));
}

void SetStringVar(Cell* cell, std::string_view text) { EngineStringSet(&cell->Data.Str, text); }

// 1 when the argument of ASSIGNED is set, 0 when not, -1 for a type it cannot judge.
int AssignedState(const Cell* cell) {
  if (cell == nullptr) return -1;
  switch (cell->Base()) {
    case tcU8:
    case tcS8:
      return cell->Data.U8 != 0;
    case tcU16:
    case tcS16:
      return cell->Data.U16 != 0;
    case tcU32:
    case tcS32:
      return cell->Data.U32 != 0;
    case tcString:
    case tcPChar:
      return cell->Data.Str != nullptr;
    case tcArray:
      return ArrayLength(cell) != 0;
    case tcPointer:
      return cell->Data.Target != nullptr;
    case tcResourcePointer:
      return cell->Data.Resource.Handler != nullptr;
    default:
      return -1;
  }
}

bool PadRoutine(RoutineArgs& a, char pad, bool left) {
  std::int32_t width = a.Int(2);
  CheckLength(width);
  std::string s = a.Str(1);
  a.ReturnStr(left ? PadLeft(s, width, pad) : PadRight(s, width));
  return true;
}

}  // namespace

bool IntToStrRoutine(Executor&, RoutineArgs& a) {
  // Written straight into the result: scripts call it for every number they send.
  char digits[16];
  a.ReturnStr(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, a.Int(1)).ptr));
  return true;
}

// The routines below read their string arguments in place (RoutineArgs::View) rather than as copies:
// the bot's scripts pick every event apart with them.

bool StrToIntRoutine(Executor&, RoutineArgs& a) {
  a.ReturnInt(TextToInt(a.View(1)));
  return true;
}

bool StrToIntDefRoutine(Executor&, RoutineArgs& a) {
  a.ReturnInt(TextToIntDef(a.View(1), a.Int(2)));
  return true;
}

bool CopyRoutine(Executor&, RoutineArgs& a) {
  a.ReturnStr(CopyView(a.View(1), a.Int(2), a.Int(3)));
  return true;
}

bool PosRoutine(Executor&, RoutineArgs& a) {
  a.ReturnInt(PosText(a.View(1), a.View(2)));
  return true;
}

bool DeleteRoutine(Executor&, RoutineArgs& a) {
  Cell* s = a.StringVar(1);
  if (s == nullptr) return false;
  const std::string_view text = EngineStringView(s->Data.Str);
  const TextRange removed = DeletedRange(text, a.Int(2), a.Int(3));
  // A new string even where nothing is removed, made before the old one goes, as setting the variable
  // to the edited text always has.
  char* edited = EngineStringAlloc(text.size() - removed.count);
  if (edited) {
    std::memcpy(edited, text.data(), removed.start);
    const std::size_t rest = removed.start + removed.count;
    std::memcpy(edited + removed.start, text.data() + rest, text.size() - rest);
  }
  EngineStringRelease(s->Data.Str);
  s->Data.Str = edited;
  return true;
}

bool InsertRoutine(Executor&, RoutineArgs& a) {
  Cell* s2 = a.StringVar(2);
  if (s2 == nullptr) return false;
  std::string piece = a.Str(1);
  std::string text(EngineStringView(s2->Data.Str));
  CheckLength(static_cast<std::int64_t>(text.size() + piece.size()));
  InsertText(piece, text, a.Int(3));
  SetStringVar(s2, text);
  return true;
}

bool StrGetRoutine(Executor& exec, RoutineArgs& a) {
  Cell* s = a.StringVar(1);
  if (s == nullptr) return false;
  std::int32_t i = a.Int(2);
  std::string_view text = EngineStringView(s->Data.Str);
  if (i < 1 || static_cast<std::size_t>(i) > text.size()) {
    exec.ReportError(erCustomError, kOutOfStringRange);
    return true;
  }
  a.ReturnInt(static_cast<unsigned char>(text[i - 1]));
  return true;
}

bool StrSetRoutine(Executor& exec, RoutineArgs& a) {
  Cell* s = a.StringVar(3);
  if (s == nullptr) {
    exec.ReportError(erCustomError, "Invalid Type");
    return true;
  }
  std::int32_t i = a.Int(2);
  if (i < 1 || static_cast<std::size_t>(i) > EngineStringLength(s->Data.Str)) {
    exec.ReportError(erCustomError, kOutOfStringRange);
    return true;
  }
  // Copy on write: the variable may share its bytes with other holders.
  EngineStringUnique(&s->Data.Str)[i - 1] = static_cast<char>(a.Int(1));
  return true;
}

bool UppercaseRoutine(Executor&, RoutineArgs& a) {
  a.ReturnStr(FastUppercase(a.Str(1)));
  return true;
}

bool LowercaseRoutine(Executor&, RoutineArgs& a) {
  a.ReturnStr(FastLowercase(a.Str(1)));
  return true;
}

bool TrimRoutine(Executor&, RoutineArgs& a) {
  a.ReturnStr(TrimView(a.View(1)));
  return true;
}

bool LengthRoutine(Executor&, RoutineArgs& a) {
  a.ReturnInt(static_cast<std::int32_t>(EngineStringLength(a.StrRef(1))));
  return true;
}

bool SetLengthRoutine(Executor&, RoutineArgs& a) {
  Cell* s = a.StringVar(1);
  if (s == nullptr) return false;
  std::int32_t length = a.Int(2);
  CheckLength(length);
  EngineStringSetLength(&s->Data.Str, length <= 0 ? 0 : static_cast<std::size_t>(length));
  return true;
}

bool PadlRoutine(Executor&, RoutineArgs& a) { return PadRoutine(a, ' ', true); }
bool PadrRoutine(Executor&, RoutineArgs& a) { return PadRoutine(a, ' ', false); }
bool PadzRoutine(Executor&, RoutineArgs& a) { return PadRoutine(a, '0', true); }

bool ReplicateRoutine(Executor&, RoutineArgs& a) {
  std::int32_t count = a.Int(2);
  CheckLength(count);
  a.ReturnStr(ReplicateChar(static_cast<char>(a.Int(1)), count));
  return true;
}

bool AssignedRoutine(Executor&, RoutineArgs& a) {
  int state = AssignedState(a.CellAt(1));
  if (state < 0) return false;
  a.ReturnInt(state);
  return true;
}

}  // namespace qova
