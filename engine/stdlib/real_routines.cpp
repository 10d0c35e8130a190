// Real mathematics and the conversions between reals and text. A floating-point fault is reported as
// "Floating Point Exception" in place of a result.
#include <cmath>
#include <optional>

#include "engine/stdlib/real_math.h"
#include "engine/stdlib/real_text.h"
#include "engine/stdlib/routines.h"

namespace qova {
namespace {

bool ReportFault(Executor& exec) {
  exec.ReportError(erCustomError, "Floating Point Exception");
  return true;  // the report stands for the call's outcome
}

bool RealResult(Executor& exec, RoutineArgs& a, Extended argument, Extended result) {
  if (IsRealFault(argument, result)) return ReportFault(exec);
  a.ReturnReal(result);
  return true;
}

bool IntegerResult(Executor& exec, RoutineArgs& a, std::optional<std::int64_t> result) {
  if (!result) return ReportFault(exec);
  a.ReturnInt(static_cast<std::int32_t>(static_cast<std::uint32_t>(*result)));  // the low 32 bits
  return true;
}

}  // namespace

bool SinRoutine(Executor& exec, RoutineArgs& a) { return RealResult(exec, a, a.Real(1), BoundedSin(a.Real(1))); }
bool CosRoutine(Executor& exec, RoutineArgs& a) { return RealResult(exec, a, a.Real(1), BoundedCos(a.Real(1))); }
bool SqrtRoutine(Executor& exec, RoutineArgs& a) { return RealResult(exec, a, a.Real(1), std::sqrt(a.Real(1))); }
bool AbsRoutine(Executor& exec, RoutineArgs& a) { return RealResult(exec, a, a.Real(1), std::fabs(a.Real(1))); }
bool PiRoutine(Executor& exec, RoutineArgs& a) { return RealResult(exec, a, 0, kPi); }
bool RoundRoutine(Executor& exec, RoutineArgs& a) { return IntegerResult(exec, a, RoundHalfEven(a.Real(1))); }
bool TruncRoutine(Executor& exec, RoutineArgs& a) { return IntegerResult(exec, a, TruncateToInt64(a.Real(1))); }

bool StrToFloatRoutine(Executor& exec, RoutineArgs& a) {
  long double value = 0;
  // A text that is not a number gives 0, as a script that reads chat input expects.
  if (TextToFloat(a.Str(1), value) == TextToFloatStatus::kOverflow) return ReportFault(exec);
  a.ReturnReal(value);
  return true;
}

bool FloatToStrRoutine(Executor&, RoutineArgs& a) {
  a.ReturnStr(FloatToText(a.Real(1)));
  return true;
}

}  // namespace qova
