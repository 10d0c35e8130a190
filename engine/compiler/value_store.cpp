// StoreValue: the code generator for values. Given a source operand and a destination place it emits
// the instructions that compute the source and store it there. The executor's instructions are
// three-address (dest := dest op source), so a calculation is built up in its destination step by step,
// and every intermediate value lives in a temporary on the stack.
//
// Each site that writes an operand has its own internal error code, so that an "Internal error" names
// the site that met an operand it cannot encode.
#include "engine/compiler/body_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"
#include "engine/compiler/operators.h"

namespace qova {

using body::Unary;

void BodyCompiler::ApplyUnary(Operand& place, uint8_t modifiers, const char* internalCode) {
  const uint8_t unary = Unary(modifiers);
  if (unary != omNot && unary != omMinus) return;
  PrepareOperand(place, kNoType);
  // Not and Negate work on the cell they name without following a pointer, and both an element behind
  // a pointer temporary and a VAR parameter may be one: those go through a temporary.
  const bool viaPointer =
      (place.subscripts.size() == 1 && place.subscripts[0].kind == skPointer) ||
      (place.kind == OpKind::Variable && place.subscripts.empty() && IsVarParameter(place.varNumber));
  if (viaPointer) {
    OperandPtr t = NewTemp(OperandType(place));
    EmitOpcode(opAssign);
    EmitVariable(t->varNumber);
    if (!WriteOperand(place, false)) c_.InternalError(internalCode);
    EmitOpcode(unary == omNot ? opNot : opNegate);
    EmitVariable(t->varNumber);
    EmitOpcode(opAssign);
    WriteOperand(place, false);  // it was written above
    EmitVariable(t->varNumber);
    FreeTemp(t);
  } else {
    EmitOpcode(unary == omNot ? opNot : opNegate);
    if (!WriteOperand(place, false)) c_.InternalError(internalCode);
  }
  ReleaseOperand(place);
}

namespace {

// Restores a destination's modifiers when a store that borrowed them ends, whichever way it ends.
class ModifierGuard {
 public:
  ModifierGuard(Operand& op, uint8_t modifiers) : op_(op), saved_(op.modifiers) { op.modifiers = modifiers; }
  ~ModifierGuard() { op_.modifiers = saved_; }
  ModifierGuard(const ModifierGuard&) = delete;
  ModifierGuard& operator=(const ModifierGuard&) = delete;

 private:
  Operand& op_;
  uint8_t saved_;
};

}  // namespace

// d := left, then d := d (operation) right; a right side that is itself computed goes through a
// temporary first.
void BodyCompiler::StoreArithmetic(Operand& left, uint8_t operation, Operand& right, Operand& d,
                                          int32_t dType) {
  StoreValue(left, d);
  if (right.kind == OpKind::Calc || right.kind == OpKind::Call || right.kind == OpKind::ProcVarCall ||
      right.kind == OpKind::Cast) {
    const bool calc = right.kind == OpKind::Calc;
    OperandPtr u = NewTemp(dType);
    u->position = right.position;
    StoreValue(right, *u);
    PrepareOperand(d, kNoType);
    EmitOpcode(opCalculate);
    EmitByte(operation);
    if (!WriteOperand(d, false)) c_.InternalError(calc ? "00001" : "00005");
    if (!WriteOperand(*u, true)) c_.InternalError(calc ? "00002" : "00006");
    ReleaseOperand(d);
    FreeTemp(u);
  } else {
    PrepareOperand(d, kNoType);
    PrepareOperand(right, dType);
    EmitOpcode(opCalculate);
    EmitByte(operation);
    if (!WriteOperand(d, false)) c_.InternalError("00005");
    if (!WriteOperand(right, true)) c_.InternalError("00006");
    ReleaseOperand(right);
    ReleaseOperand(d);
  }
}

// A comparison: left and right are compared into a Boolean place; a non-Boolean destination (a plain
// local) gets the result through a Boolean temporary and changes its stack type to hold it.
void BodyCompiler::StoreComparison(Operand& left, uint8_t operation, Operand& right, Operand& d,
                                          int32_t dType) {
  const uint8_t comparison = CompareCode(operation);
  const bool intoD = IsBooleanType(dType);
  const int32_t boolType = c_.UseType(c_.BooleanType);
  std::vector<OperandPtr> temps;  // in creation order
  Operand* b = &d;
  auto makeB = [&]() {
    if (intoD) return;
    temps.push_back(NewTemp(boolType));
    b = temps.back().get();
  };
  const char* codes[4];
  Operand* r = &right;
  if (right.kind == OpKind::Calc) {
    codes[0] = "00007";
    codes[1] = "00008";
    codes[2] = "00009";
    codes[3] = "0000A";
    temps.push_back(NewTemp(right.type));
    temps.back()->position = right.position;
    StoreValue(right, *temps.back());
    r = temps.back().get();
    makeB();
  } else if (right.kind == OpKind::Call) {
    codes[0] = "0000B";
    codes[1] = "0000C";
    codes[2] = "0000D";
    codes[3] = "0000E";
    makeB();
    temps.push_back(NewTemp(OperandType(right)));
    Operand& u = *temps.back();
    u.position = right.position;
    EmitCall(right.procNumber, right.arguments, &u);
    const uint8_t unary = Unary(right.modifiers);
    if (unary) {
      ModifierGuard negate(u, unary);
      StoreValue(u, u);
    }
    r = &u;
  } else {
    codes[0] = "0000F";
    codes[1] = "00010";
    codes[2] = "00011";
    codes[3] = "00012";
    makeB();
  }
  if (intoD) PrepareOperand(d, kNoType);
  if (r == &right) PrepareOperand(right, dType);
  PrepareOperand(left, kNoType);
  EmitOpcode(opCompare);
  EmitByte(comparison);
  if (!WriteOperand(*b, false)) c_.InternalError(codes[0]);
  if (!WriteOperand(left, true)) c_.InternalError(codes[1]);
  if (!WriteOperand(*r, true)) c_.InternalError(codes[2]);
  ReleaseOperand(left);
  if (r == &right) ReleaseOperand(right);
  if (intoD) {
    ReleaseOperand(d);
  } else {
    // Only a plain local can change its stack type to hold the comparison's outcome.
    const int32_t longint = c_.UseBaseType(tcS32);
    Body.proc->locals[d.varNumber - kFirstLocalVar].type = longint;
    EmitOpcode(opSetStackType);
    EmitU32(static_cast<uint32_t>(longint));
    EmitU32(d.varNumber - kFrameBaseVar);
    EmitOpcode(opAssign);
    EmitVariable(d.varNumber);
    if (!WriteOperand(*b, false)) c_.InternalError(codes[3]);
  }
  FreeTemps(temps);
}

void BodyCompiler::StoreValue(Operand& s, Operand& d) {
  // A record-typed field has no cell of its own: it is copied leaf by leaf, straight from or to another
  // place of its type, else through a record of its type.
  if (IsRecordPart(d) || IsRecordPart(s)) {
    if (CopyRecordCells(s, d)) return;
    if (IsRecordPart(d)) return StoreIntoRecordPart(s, d);
  }
  switch (s.kind) {
    case OpKind::Cast: {
      if (!s.inner) c_.InternalError("00014");
      if (OperandType(d) == s.type) {
        {
          ModifierGuard unchecked(d, static_cast<uint8_t>(d.modifiers | omNoTypeCheck));
          StoreValue(*s.inner, d);
        }
        ApplyUnary(d, s.modifiers, "00013");
        return;
      }
      // Convert through the target type, then check the target type against the destination.
      OperandPtr t = NewTemp(s.type);
      t->position = s.position;
      t->modifiers = omNoTypeCheck;
      StoreValue(*s.inner, *t);
      ApplyUnary(*t, s.modifiers, "00013");
      t->modifiers = 0;
      StoreValue(*t, d);
      FreeTemp(t);
      return;
    }

    case OpKind::ProcAddress: {
      if (!c_.ProcMatchesProcType(OperandType(d), s.procNumber)) c_.FailAt(errTypeMismatch, s.position);
      PrepareOperand(d, kNoType);
      EmitOpcode(opAssign);
      if (!WriteOperand(d, false)) c_.InternalError("00013");
      EmitByte(okConstant);
      WriteConstant(ConstValue{OperandType(d), LittleEndianBytes(static_cast<uint32_t>(s.procNumber), 4)});
      ReleaseOperand(d);
      return;
    }

    case OpKind::Call:
    case OpKind::ProcVarCall: {
      if (!CheckAssignable(d, s)) c_.FailAt(errTypeMismatch, s.position);
      if (s.kind == OpKind::Call) {
        EmitCall(s.procNumber, s.arguments, &d);
      } else {
        if (!s.inner) c_.Abandon();
        EmitProcVarCall(*s.inner, s.arguments, &d);
      }
      ApplyUnary(d, s.modifiers, "00013");
      return;
    }

    case OpKind::Calc: {
      if (s.items.size() != 3 || !s.items[0].operand || !s.items[2].operand) c_.InternalError("00014");
      const int32_t dType = OperandType(d);
      if (dType == kNoType) c_.FailAt(errTypeMismatch, d.position);
      // Through a temporary when the destination is read by the calculation (x := 1 - x would see its
      // own first step), and when it is an element behind a pointer: each step would otherwise reach
      // for the element again and evaluate its index expressions once more.
      // A comparison stored into anything but a Boolean changes the place's stack type, which only a
      // plain local (or temporary) has; decided here, before a temporary could stand in for the place.
      const bool plainLocal = (d.kind == OpKind::Variable || d.kind == OpKind::Temp) &&
                              d.varNumber >= kFirstLocalVar && d.subscripts.empty();
      if (IsComparison(s.items[1].operation) && !IsBooleanType(dType) && !plainLocal)
        c_.FailAt(errTypeMismatch, d.position);
      if (UsesVariable(s, d) || NeedsPointer(d)) {
        OperandPtr t = NewTemp(dType);
        t->position = d.position;
        StoreValue(s, *t);
        StoreValue(*t, d);
        FreeTemp(t);
        return;
      }
      Operand& left = *s.items[0].operand;
      const uint8_t operation = s.items[1].operation;
      Operand& right = *s.items[2].operand;

      if (IsComparison(operation))
        StoreComparison(left, operation, right, d, dType);
      else
        StoreArithmetic(left, operation, right, d, dType);
      if (Unary(s.modifiers)) {
        ModifierGuard apply(d, static_cast<uint8_t>(d.modifiers | Unary(s.modifiers)));
        StoreValue(d, d);
      }
      return;
    }

    default: {
      if (SameVariable(s, d)) {
        const uint8_t unary = Unary(s.modifiers);
        if (unary != omNot && unary != omMinus) return;
        ModifierGuard cleared(s, static_cast<uint8_t>(s.modifiers & ~unary));
        ApplyUnary(s, unary, "00013");
        return;
      }
      if (s.kind != OpKind::Nil && !CheckAssignable(d, s)) c_.FailAt(errTypeMismatch, s.position);
      PrepareOperand(s, OperandType(d));
      PrepareOperand(d, kNoType);
      EmitOpcode(opAssign);
      if (!WriteOperand(d, false)) c_.InternalError("00013");
      if (!WriteOperand(s, true)) c_.InternalError("00014");
      ReleaseOperand(d);
      ReleaseOperand(s);
      return;
    }
  }
}

}  // namespace qova
