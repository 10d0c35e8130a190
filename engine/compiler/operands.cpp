// Operands of procedure bodies: how a name in the script becomes an operand, how subscripts are read
// and flattened, what type an operand has, and the three steps by which an operand reaches the code
// (prepare, write, release).
//
// Temporaries live on the executor's stack and mirror the procedure's locals list, so every operation
// here that makes one frees it again in the reverse order of creation.
#include <algorithm>

#include "engine/compiler/body_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"
#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

using body::Unary;

// ---- Small shared helpers ----------------------------------------------------------------------------

OperandPtr BodyCompiler::NewVariableOperand(OpKind kind, uint32_t number, uint32_t position) {
  // Only kind, number and position are set; subscripts start empty and modifiers start at 0.
  auto op = std::make_unique<Operand>();
  op->kind = kind;
  op->varNumber = number;
  op->position = position;
  return op;
}

// The value bytes are moved in unchanged; `usedType` must already be a `UsedTypes` number.
OperandPtr BodyCompiler::NewConstantOperand(int32_t usedType, std::string value, uint32_t position) {
  auto op = std::make_unique<Operand>();
  op->kind = OpKind::Constant;
  op->position = position;
  op->constant = std::make_unique<ConstValue>();
  op->constant->type = usedType;
  op->constant->value = std::move(value);
  return op;
}

// Callers treat a null result as an operand without a usable type.
TypeDecl* BodyCompiler::OperandTypeRecord(const Operand& operand) {
  return c_.ResolveAlias(c_.UsedTypeAt(OperandType(operand)));
}

// Aliases are resolved on both sides and the records are compared by identity, so an alias of
// Boolean counts as Boolean.
bool BodyCompiler::IsBooleanType(int32_t usedType) {
  TypeDecl* type = c_.ResolveAlias(c_.UsedTypeAt(usedType));
  return type && type == c_.ResolveAlias(c_.TypeAt(c_.BooleanType));
}

// The encoding is one okVariable byte followed by the 4-byte variable number.
void BodyCompiler::EmitVariable(uint32_t number) {
  EmitByte(okVariable);
  EmitU32(number);
}

// Temporaries are freed last to first, matching their stack order. Null entries are skipped, and
// the list is emptied afterwards.
void BodyCompiler::FreeTemps(std::vector<OperandPtr>& temps) {
  for (size_t i = temps.size(); i-- > 0;)
    if (temps[i]) FreeTemp(temps[i]);
  temps.clear();
}

const Signature& BodyCompiler::BodySignature() const {
  // The parsed signature is cached together with the declaration text it came from. It is parsed
  // again only when that text has changed.
  if (!Body.signatureRead || Body.signatureText != Body.proc->declaration) {
    Body.signature = ParseSignature(Body.proc->declaration);
    Body.signatureText = Body.proc->declaration;
    Body.signatureRead = true;
  }
  return Body.signature;
}

bool BodyCompiler::IsVarParameter(uint32_t varNumber) const {
  if (varNumber < kFirstStackVar || varNumber > kResultVar || !Body.proc) return false;
  const Signature& signature = BodySignature();
  if (signature.empty) return false;
  // Parameters are numbered downward from a base: kResultVar for a function, whose result takes
  // that slot, and kFrameBaseVar otherwise. Parameter k is therefore base − k.
  const uint32_t base = signature.isFunction ? kResultVar : kFrameBaseVar;
  if (varNumber >= base) return false;
  // k is at least 1 here because varNumber < base. For example, base − 2 gives k = 2, which is
  // params[1].
  const size_t k = base - varNumber;  // 1-based parameter number
  return k <= signature.params.size() && signature.params[k - 1].IsVar();
}

bool BodyCompiler::NeedsPointer(const Operand& operand) const {
  if (operand.kind != OpKind::Variable && operand.kind != OpKind::VarRef) return false;
  if (operand.subscripts.empty()) return false;
  // The encoding reaches only one level of subscript, so a longer path always needs a pointer
  // chain.
  if (operand.subscripts.size() > 1) return true;
  const Subscript& entry = operand.subscripts[0];
  // A single field, constant index or pointer entry can be written directly with okElementFixed or
  // as a plain variable.
  if (entry.kind == skField || entry.kind == skConstIndex || entry.kind == skPointer) return false;
  const Operand* index = entry.operand.get();
  // The executor reads an index variable without following a pointer, and a VAR parameter may be one
  // (an element passed by reference): such an index is copied into a temporary first.
  return !(index && index->kind == OpKind::Variable && index->subscripts.empty() && index->modifiers == 0 &&
           !IsVarParameter(index->varNumber));
}

// ---- ReadOperand ---------------------------------------------------------------------------------------

// RESULT, a parameter, a local or a global of that name, the nearest first, moving past the name;
// `op` stays null when the name is none of them.
void BodyCompiler::ReadVariableName(const std::string& name, const std::string& raw, OperandPtr& op) {
  ProcDecl& proc = *Body.proc;
  // The position is taken before any Next, so it marks the name itself.
  const uint32_t namePos = Parser->CurrentPos();
  const uint32_t hash = NameHash(name);
  const Signature& signature = BodySignature();
  const bool isFunction = signature.isFunction;

  if (name == "RESULT") {
    // RESULT outside a function is reported as an unknown identifier, using the name as the script
    // wrote it.
    if (!isFunction) c_.Fail(errUnknownIdentifier, raw);
    proc.resultUsed = true;
    op = NewVariableOperand(OpKind::Variable, kResultVar, namePos);
    Parser->Next();
  }
  if (!op) {
    // Parameters come before locals, and locals before globals, so that the nearer name wins.
    for (size_t k = 1; k <= signature.params.size(); ++k) {
      if (!signature.params[k - 1].Named(name)) continue;
      // Parameter k maps to the same downward numbering that IsVarParameter and ParamType decode.
      const uint32_t base = isFunction ? kResultVar : kFrameBaseVar;
      Parser->Next();
      op = NewVariableOperand(OpKind::Variable, base - static_cast<uint32_t>(k), Parser->CurrentPos());
      break;
    }
  }
  if (!op) {
    for (size_t i = 0; i < proc.locals.size(); ++i) {
      LocalVar& local = proc.locals[i];
      // Comparing the hash first rejects most non-matching locals without a string comparison.
      if (local.nameHash != hash || local.name != name) continue;
      local.used = true;
      op = NewVariableOperand(OpKind::Variable, kFirstLocalVar + static_cast<uint32_t>(i), namePos);
      Parser->Next();
      break;
    }
  }
  if (!op) {
    // A global's index in `Variables` is used directly as its variable number; these numbers lie
    // below kFirstStackVar.
    if (const int32_t i = c_.IndexOfVariable(name); i >= 0) {
      c_.Variables[i]->used = true;
      op = NewVariableOperand(OpKind::Variable, static_cast<uint32_t>(i), namePos);
      Parser->Next();
    }
  }
}

// The postfix forms after a name: subscripts and record fields, then calls through a procedural value
// with "^".
void BodyCompiler::ReadPostfix(OperandPtr& op) {
  // The loop repeats until neither step applies, so subscripts and several "^" calls can follow
  // one another. Subscripts are only read while the operand is still a variable, a reference or a
  // temporary.
  for (;;) {
    bool changed = false;
    const uint8_t tk = Parser->CurrentToken();
    if ((op->kind == OpKind::Variable || op->kind == OpKind::VarRef || op->kind == OpKind::Temp) &&
        (tk == tkOpenBlock || tk == tkPeriod)) {
      ReadSubscripts(op);
      changed = true;
    }
    if (Parser->CurrentToken() == tkDereference) {
      TypeDecl* type = OperandTypeRecord(*op);
      // "^" is accepted only on a procedural type.
      if (!type || type->baseType != tcProcPtr) c_.Fail(errTypeMismatch);
      Parser->Next();
      op = ReadProcVarCall(std::move(op));
      changed = true;
    }
    if (!changed) return;
  }
}

OperandPtr BodyCompiler::ReadOperand(uint8_t mode) {
  const std::string name = Parser->TokenText();
  const std::string raw = Parser->RawToken();
  const uint32_t namePos = Parser->CurrentPos();
  OperandPtr op;
  // The lookup order is variables, then types (as casts), then procedures (as calls), then
  // constants. A variable therefore hides a type or procedure of the same name.
  ReadVariableName(name, raw, op);
  if (!op) {
    if (int32_t type = c_.LookupType(name); type >= 0) {
      // A cast cannot be assigned to, so it is refused where a variable is required.
      if (mode == rmVariable) c_.Fail(errVariableExpected);
      Parser->Next();
      op = ReadTypeCast(type);
      op->position = namePos;
    }
  }
  if (!op) {
    if (int32_t procNumber = c_.UseProcedure(name); procNumber >= 0) {
      if (mode == rmVariable) c_.Fail(errVariableExpected);
      Parser->Next();
      op = ReadCallParameters(procNumber);
      op->position = namePos;
    }
  }
  if (!op) {
    const int32_t index = c_.FindConstant(name);
    if (index < 0) c_.Fail(errUnknownIdentifier, raw);
    // A call may stand as a statement, but a constant may not. A constant is also never a
    // variable.
    if (mode == rmVariable || mode == rmStatement) c_.Fail(errVariableExpected);
    const ConstDecl& constant = *c_.Constants[index];
    Parser->Next();
    // The constant's type number is converted to its `UsedTypes` number. The function returns
    // early, so a constant takes no postfix forms.
    return NewConstantOperand(c_.UseType(constant.value.type), constant.value.value, namePos);
  }

  ReadPostfix(op);
  return op;
}

// ---- Subscripts ----------------------------------------------------------------------------------------

namespace {

// Merges runs of field entries into one entry holding the flat slot index: nested records are laid out
// flat at run time, so r.a.b is one field of r. The entries already carry slot offsets.
void NormaliseSubscripts(std::vector<Subscript>& list) {
  // For example, r.a.b, with a at slot offset 2 in r and b at offset 1 in a, becomes one field
  // entry with value 3 and b's type. An index entry breaks a run.
  std::vector<Subscript> out;
  for (auto& entry : list) {
    if (entry.kind == skField && !out.empty() && out.back().kind == skField) {
      out.back().value += entry.value;
      out.back().type = entry.type;
    } else {
      out.push_back(std::move(entry));
    }
  }
  list = std::move(out);
}

}  // namespace

void BodyCompiler::ReadSubscripts(OperandPtr& operand) {
  TypeDecl* t = OperandTypeRecord(*operand);
  for (;;) {
    const uint8_t tk = Parser->CurrentToken();
    if (tk == tkOpenBlock) {
      // Indexing a string variable is handed off after its earlier field entries are merged, and
      // it ends the subscript reading.
      if (t && t->baseType == tcString && operand->kind == OpKind::Variable) {
        if (operand->kind == OpKind::Variable) NormaliseSubscripts(operand->subscripts);
        operand = ReadStringIndex(std::move(operand));
        return;
      }
      // '[' after anything that is not an array is reported as errSemicolonExpected.
      if (!t || t->baseType != tcArray) c_.Fail(errSemicolonExpected);
      Parser->Next();
      OperandPtr index = ReadExpression(tkCloseBlock);
      TypeDecl* indexType = OperandTypeRecord(*index);
      // An index must have an integer base type; a real or a string is refused.
      if (!indexType || !IsIntegerBase(indexType->baseType)) c_.Fail(errTypeMismatch);
      Subscript entry;
      entry.type = t->extension;
      if (index->kind == OpKind::Constant) {
        const int64_t value = Int64ConstantValue(indexType->baseType, index->constant->value);
        // A 64-bit index that no 32-bit index can hold would silently address another element.
        if (indexType->baseType == tcS64 && (value < 0 || value > 0xFFFFFFFFLL)) c_.Fail(errTypeMismatch);
        entry.kind = skConstIndex;
        entry.value = static_cast<uint32_t>(value);
      } else {
        entry.kind = skIndexExpr;
        entry.operand = std::move(index);
      }
      operand->subscripts.push_back(std::move(entry));
      // The element type becomes the type that the next subscript is checked against.
      t = c_.ResolveAlias(c_.UsedTypeAt(t->extension));
      c_.ExpectNext(tkCloseBlock, errCloseBlockExpected);
      continue;
    }
    if (tk == tkPeriod) {
      Parser->Next();
      // A period after anything that is not a record is reported as errSemicolonExpected.
      if (!t || t->baseType != tcRecord) c_.Fail(errSemicolonExpected);
      const std::string& fieldName = Parser->TokenText();
      const uint32_t hash = NameHash(fieldName);
      const RecordField* field = nullptr;
      // A field is searched for only when the token is an identifier. Otherwise `field` stays
      // null, and the result is an unknown-identifier error.
      if (Parser->CurrentToken() == tkIdentifier)
        for (const auto& f : t->fields)
          if (f.nameHash == hash && f.name == fieldName) {
            field = &f;
            break;
          }
      if (!field) c_.Fail(errUnknownIdentifier);
      Parser->Next();
      Subscript entry;
      entry.kind = skField;
      entry.type = field->fieldType;
      // The entry stores the field's slot offset within its record, which NormaliseSubscripts sums
      // along a run of fields.
      entry.value = field->slotOffset;
      operand->subscripts.push_back(std::move(entry));
      t = c_.ResolveAlias(c_.UsedTypeAt(field->fieldType));
      continue;
    }
    // Only plain variables are merged. References and temporaries keep one entry per field.
    if (operand->kind == OpKind::Variable) NormaliseSubscripts(operand->subscripts);
    return;
  }
}

OperandPtr BodyCompiler::ReadTypeCast(int32_t typeNumber) {
  // The type name must be followed directly by "(". A period after it gives a class-type message
  // instead.
  if (Parser->CurrentToken() != tkOpenRound)
    c_.Fail(Parser->CurrentToken() == tkPeriod ? errClassTypeExpected : errPeriodExpected);
  Parser->Next();
  OperandPtr inner = ReadExpression(tkCloseRound);
  c_.Expect(tkCloseRound, errCloseRoundExpected);
  TypeDecl* target = c_.ResolveAlias(c_.TypeAt(typeNumber));
  // The check uses the target type and the inner expression's type while ")" is still the current
  // token. The parser moves past it only after the check.
  if (!IsCompatibleType(target, OperandTypeRecord(*inner))) c_.Fail(errTypeMismatch);
  Parser->Next();
  auto op = std::make_unique<Operand>();
  op->kind = OpKind::Cast;
  // The Cast operand's type is the target's `UsedTypes` number, which OperandType returns for it.
  op->type = c_.UseType(typeNumber);
  op->position = inner->position;
  op->inner = std::move(inner);
  return op;
}

// ---- Types of operands ---------------------------------------------------------------------------------

int32_t BodyCompiler::ParamType(int32_t k) {
  const Signature& signature = BodySignature();
  if (signature.empty) return kNoType;
  // k is the variable number minus kFrameBaseVar, so parameters give negative k and −1 is a
  // function's result slot.
  if (signature.isFunction && k == -1) return signature.result;
  // For example, in a function k = −2 gives skip 0, the first parameter; in a procedure k = −1
  // also gives skip 0.
  const int64_t skip = -static_cast<int64_t>(k) - 1 - (signature.isFunction ? 1 : 0);
  // A number outside the parameter list has no type.
  if (skip < 0 || static_cast<uint64_t>(skip) >= signature.params.size()) return kNoType;
  return signature.params[static_cast<size_t>(skip)].type;
}

int32_t BodyCompiler::OperandType(const Operand& operand) {
  switch (operand.kind) {
    case OpKind::Variable:
    case OpKind::VarRef:
    case OpKind::Temp:
    case OpKind::FilledTemp: {
      // With subscripts, the operand has the type of what its last entry selects. This stays true
      // after a pointer entry replaces the path.
      if (!operand.subscripts.empty()) return operand.subscripts.back().type;
      const uint32_t n = operand.varNumber;
      // Variable numbers fall into bands: globals below kFirstStackVar, parameters and result up
      // to kResultVar, the frame base itself, then locals from kFirstLocalVar.
      if (n < kFirstStackVar) return n < c_.Variables.size() ? c_.Variables[n]->type : kNoType;
      if (n <= kResultVar) return ParamType(static_cast<int32_t>(n - kFrameBaseVar));
      if (n == kFrameBaseVar) return kNoType;
      const size_t index = n - kFirstLocalVar;
      return index < Body.proc->locals.size() ? Body.proc->locals[index].type : kNoType;
    }
    case OpKind::Constant:
      return operand.constant ? operand.constant->type : kNoType;
    case OpKind::Call: {
      const std::string* decl = c_.ProcDeclaration(operand.procNumber);
      // The declaration text starts with the result type number, which is read as an integer.
      return decl ? TextToInt(FirstWord(*decl)) : kNoType;
    }
    case OpKind::Calc:
    case OpKind::Cast:
      return operand.type;
    case OpKind::ProcVarCall: {
      TypeDecl* type = operand.inner ? OperandTypeRecord(*operand.inner) : nullptr;
      if (!type || type->baseType != tcProcPtr || !type->procType) return kNoType;
      return TextToInt(FirstWord(type->procType->declaration));
    }
    case OpKind::ArrayCtor:
      // An array constructor has the type named TVARIANTARRAY, so that type must be known by that
      // name.
      return c_.UseType(c_.LookupType("TVARIANTARRAY"));
    default:
      return kNoType;
  }
}

// ---- Prepare, release, write ---------------------------------------------------------------------------

OperandPtr BodyCompiler::EmitPointerChain(Operand& operand, size_t entryCount) {
  // The pointer temporary is returned to the caller, who must free it. Each step makes `p` point
  // into the element reached so far.
  OperandPtr p = NewTemp(c_.UseBaseType(tcPointer));
  // `SetPointer` takes its target as it is, without following a pointer; a VAR parameter may hold one
  // (an element the caller reached through its own pointer temporary). So a chain from a VAR parameter
  // takes its first step from the parameter itself, where the element operand follows the pointer.
  // Other chains start by pointing at their variable.
  uint32_t from = p->varNumber;
  // The initial step is skipped only for a VAR parameter that has at least one entry to walk; the
  // first step then reads the parameter directly.
  if (!IsVarParameter(operand.varNumber) || entryCount == 0 || operand.subscripts.empty()) {
    EmitOpcode(opSetPointer);
    EmitVariable(p->varNumber);
    EmitVariable(operand.varNumber);
  } else {
    from = operand.varNumber;
  }
  // For example, a[i].f from a plain variable a emits SetPointer p to a, then p to element u of p
  // (with u holding i), then p to field slot f of p.
  for (size_t i = 0; i < entryCount && i < operand.subscripts.size(); ++i) {
    Subscript& entry = operand.subscripts[i];
    if (entry.kind == skIndexExpr) {
      OperandPtr u = NewTemp(c_.UseBaseType(tcU32));
      // Copying the index into a U32 temporary lets any index expression, including a VAR
      // parameter or a calculation, be encoded as a plain variable. The temporary is freed before
      // the next step, so the stack order is kept.
      StoreValue(*entry.operand, *u);
      EmitOpcode(opSetPointer);
      EmitVariable(p->varNumber);
      EmitByte(okElementVariable);
      EmitU32(from);
      EmitU32(u->varNumber);
      FreeTemp(u);
    } else {
      EmitOpcode(opSetPointer);
      EmitVariable(p->varNumber);
      EmitByte(okElementFixed);
      EmitU32(from);
      EmitU32(entry.value);
    }
    from = p->varNumber;
  }
  return p;
}

// This turns an operand into a form that WriteOperand can encode, emitting any code that fills
// temporaries. Each call must be matched by a ReleaseOperand after the write, in reverse order of
// preparation.
void BodyCompiler::PrepareOperand(Operand& operand, int32_t targetType) {
  switch (operand.kind) {
    case OpKind::Nil:
      // No type of this language holds nil.
      c_.FailAt(errTypeMismatch, Parser->CurrentPos());

    case OpKind::ArrayCtor: {
      // A constructor needs a target type to know what to build.
      if (targetType == kNoType) c_.FailAt(errTypeMismatch, Parser->CurrentPos());
      // A constructor stored into a Variant is built as the standard variant array.
      int32_t fillType = targetType;
      TypeDecl* target = c_.ResolveAlias(c_.UsedTypeAt(targetType));
      // When the target is not an array (for example a Variant), the constructor's own type is
      // built instead.
      if (!target || target->baseType != tcArray) fillType = OperandType(operand);
      TypeDecl* fill = c_.ResolveAlias(c_.UsedTypeAt(fillType));
      if (!fill || fill->baseType != tcArray) c_.FailAt(errTypeMismatch, operand.position);
      // Filling depends on SETARRAYLENGTH being a known procedure, and that procedure's name is
      // the message parameter if it is not.
      const int32_t setLength = c_.UseProcedure("SETARRAYLENGTH");
      if (setLength < 0) c_.FailAt(errUnknownIdentifier, operand.position, "SetArrayLength");

      OperandPtr t = NewTemp(fillType);
      OperandPtr n = NewTemp(c_.UseBaseType(tcS32));
      // n is set to the element count as 4 little-endian bytes, so 3 elements give 03 00 00 00. It
      // is freed after the call, and the pop removes what PushVar put on the stack.
      EmitOpcode(opAssign);
      EmitVariable(n->varNumber);
      EmitByte(okConstant);
      WriteConstant(ConstValue{OperandType(*n), LittleEndianBytes(operand.elements.size(), 4)});
      EmitOpcode(opPushVar);
      EmitVariable(t->varNumber);
      EmitOpcode(opCall);
      EmitU32(static_cast<uint32_t>(setLength));
      EmitOpcode(opPop);
      FreeTemp(n);
      const int32_t elementType = fill->extension;
      // Each element is stored into t[i] through a constant-index subscript typed as the filled
      // array's element type.
      for (size_t i = 0; i < operand.elements.size(); ++i) {
        OperandPtr place = NewVariableOperand(OpKind::Variable, t->varNumber, operand.position);
        Subscript entry;
        entry.kind = skConstIndex;
        entry.type = elementType;
        entry.value = static_cast<uint32_t>(i);
        place->subscripts.push_back(std::move(entry));
        StoreValue(*operand.elements[i], *place);
      }
      operand.elements.clear();
      // The operand now names t. Its slot stays allocated until ReleaseOperand frees it with
      // FreeTempSlot.
      operand.kind = OpKind::FilledTemp;
      operand.varNumber = t->varNumber;
      operand.modifiers = 0;
      return;
    }

    case OpKind::Calc:
    case OpKind::Call:
    case OpKind::ProcVarCall:
    case OpKind::Cast: {
      // A cast is computed like a calculation: the encoding has no form for it.
      OperandPtr t = NewTemp(OperandType(operand));
      t->position = operand.position;
      StoreValue(operand, *t);
      auto kept = std::make_unique<Operand>(std::move(operand));
      operand = Operand();
      operand.kind = OpKind::Computed;
      operand.position = kept->position;
      operand.varNumber = t->varNumber;
      operand.inner = std::move(kept);
      return;
    }

    case OpKind::Variable:
    case OpKind::VarRef: {
      if (operand.kind == OpKind::Variable && IsRecordPart(operand)) {
        // Read as a whole, a record-typed field is copied leaf by leaf into a record of its type.
        OperandPtr t = NewTemp(OperandType(operand));
        t->position = operand.position;
        RecordPartCells cells;
        // The record part is opened, its leaves are copied into slots starting at 0 of t, and it
        // is closed again before the operand is replaced.
        OpenRecordPart(operand, cells);
        CopyLeaves(t->varNumber, 0, cells.container, cells.first, cells.count);
        CloseRecordPart(cells);
        auto kept = std::make_unique<Operand>(std::move(operand));
        operand = Operand();
        operand.kind = OpKind::Computed;
        operand.position = kept->position;
        operand.varNumber = t->varNumber;
        operand.inner = std::move(kept);
        return;
      }
      // The pointer chain stands in for the whole path. The original path is saved so that
      // ReleaseOperand can put it back.
      if (NeedsPointer(operand)) {
        OperandPtr p = EmitPointerChain(operand, operand.subscripts.size());
        Subscript pointer;
        pointer.kind = skPointer;
        // Typing the pointer entry with the element's type keeps OperandType unchanged.
        pointer.type = operand.subscripts.back().type;  // the operand keeps the element's type
        pointer.operand = std::move(p);
        operand.savedSubscripts = std::move(operand.subscripts);
        operand.subscripts.clear();
        operand.subscripts.push_back(std::move(pointer));
      }
      // NOT or minus on a variable is applied to a copy in a temporary, leaving the variable
      // itself untouched. References are not handled this way.
      if (operand.kind == OpKind::Variable) {
        const uint8_t unary = Unary(operand.modifiers);
        if (unary == omNot || unary == omMinus) {
          OperandPtr t = NewTemp(OperandType(operand));
          EmitOpcode(opAssign);
          EmitVariable(t->varNumber);
          // Any pointer chain has been built by now, so the variable must be writable; a failure
          // here is reported as internal error 00014.
          if (!WriteOperand(operand, false)) c_.InternalError("00014");
          EmitOpcode(unary == omNot ? opNot : opNegate);
          EmitVariable(t->varNumber);
          auto kept = std::make_unique<Operand>(std::move(operand));
          operand = Operand();
          operand.kind = OpKind::Computed;
          operand.position = kept->position;
          operand.varNumber = t->varNumber;
          operand.inner = std::move(kept);
        }
      }
      return;
    }

    default:
      return;
  }
}

// This undoes PrepareOperand. For example, a negated a[i].f was given pointer p and then temporary
// t; release frees t (Computed), restores the variable and then frees p, which is the reverse
// order.
void BodyCompiler::ReleaseOperand(Operand& operand) {
  switch (operand.kind) {
    case OpKind::FilledTemp:
      FreeTempSlot();
      break;
    case OpKind::Computed: {
      FreeTempSlot();
      // The restored original is released in turn, which frees any pointer temporary it still
      // holds.
      OperandPtr kept = std::move(operand.inner);
      if (kept) {
        operand = std::move(*kept);
        ReleaseOperand(operand);
      }
      break;
    }
    case OpKind::Variable:
    case OpKind::VarRef:
      // Only the single-pointer shape that PrepareOperand creates is undone. Putting the saved
      // path back lets the same place be prepared again.
      if (operand.subscripts.size() == 1 && operand.subscripts[0].kind == skPointer) {
        FreeTemp(operand.subscripts[0].operand);
        operand.subscripts = std::move(operand.savedSubscripts);
        operand.savedSubscripts.clear();
      }
      break;
    default:
      break;
  }
}

// Returns false when the operand cannot be encoded as it stands, so the caller must prepare it or
// report an internal error.
bool BodyCompiler::WriteOperand(const Operand& operand, bool allowConstant) {
  switch (operand.kind) {
    case OpKind::Variable:
    case OpKind::VarRef:
    case OpKind::Temp:
    case OpKind::Computed:
    case OpKind::FilledTemp: {
      if (operand.subscripts.empty()) {
        EmitVariable(operand.varNumber);
        return true;
      }
      // An element the encoding cannot reach must have been prepared; writing only its first
      // subscript would address the wrong cell.
      if (operand.subscripts.size() != 1) return false;
      const Subscript& entry = operand.subscripts[0];
      switch (entry.kind) {
        case skField:
        case skConstIndex:
          EmitByte(okElementFixed);
          EmitU32(operand.varNumber);
          EmitU32(entry.value);
          return true;
        case skIndexExpr:
          // Only an index held in an unsubscripted variable fits okElementVariable.
          if (!entry.operand || entry.operand->kind != OpKind::Variable || !entry.operand->subscripts.empty())
            return false;
          EmitByte(okElementVariable);
          EmitU32(operand.varNumber);
          EmitU32(entry.operand->varNumber);
          return true;
        case skPointer:
          if (!entry.operand) return false;
          // A pointer entry is written as its pointer temporary, on its own.
          EmitVariable(entry.operand->varNumber);
          return true;
        default:
          return false;
      }
    }
    case OpKind::Constant:
      // Constants are written only where the caller allows them, for example never as a store's
      // destination.
      if (!allowConstant || !operand.constant) return false;
      EmitByte(okConstant);
      WriteConstant(*operand.constant);
      return true;
    default:
      return false;
  }
}

void BodyCompiler::WriteConstant(const ConstValue& value) {
  // The type number always comes first. A string then carries a 4-byte length followed by its
  // bytes.
  EmitU32(static_cast<uint32_t>(value.type));
  TypeDecl* type = c_.ResolveAlias(c_.UsedTypeAt(value.type));
  const uint8_t base = type ? type->baseType : 0;
  size_t size = 0;
  switch (base) {
    case tcString: {
      std::string out;
      AppendU32(out, static_cast<uint32_t>(value.value.size()));
      out += value.value;
      EmitBytes(out.data(), out.size());
      return;
    }
    case tcEnum: {
      const auto highest = static_cast<uint32_t>(type->extension);
      // The enum width follows its highest value: 200 takes 1 byte, 300 takes 2, and 70000 takes
      // 4.
      size = highest <= 0xFF ? 1 : highest <= 0xFFFF ? 2 : 4;
      break;
    }
    case tcChar: size = 1; break;
    case tcProcPtr: size = 4; break;
    default: size = ConstantSize(base); break;
  }
  // Fixed-size encodings always get exactly their width, whatever the folding left in the bytes.
  std::string bytes = value.value.substr(0, size);
  // Short values are padded with zeros and long ones are cut. For example, the byte 05 for a
  // 4-byte type becomes 05 00 00 00.
  bytes.resize(size, '\0');
  EmitBytes(bytes.data(), bytes.size());
}

// ---- Identity and use of variables ---------------------------------------------------------------------

namespace {

bool IsPlainPlace(OpKind kind) {
  // Filled temporaries are left out, so SameVariable never matches them.
  return kind == OpKind::Variable || kind == OpKind::VarRef || kind == OpKind::Temp ||
         kind == OpKind::Computed;
}

bool SameEntry(const Subscript& a, const Subscript& b) {
  if (a.kind != b.kind) return false;
  // Index expressions and pointer temporaries are compared by object identity, so two separate
  // reads of a[i] are not treated as the same entry.
  if (a.kind == skIndexExpr || a.kind == skPointer) return a.operand.get() == b.operand.get();
  return a.value == b.value;
}

}  // namespace

bool BodyCompiler::SameVariable(const Operand& a, const Operand& b) const {
  // The kinds must match as well, so a temporary and a variable with the same number are different
  // places.
  if (a.kind != b.kind || !IsPlainPlace(a.kind)) return false;
  if (a.varNumber != b.varNumber) return false;
  if (a.subscripts.size() != b.subscripts.size()) return false;
  for (size_t i = 0; i < a.subscripts.size(); ++i)
    if (!SameEntry(a.subscripts[i], b.subscripts[i])) return false;
  return true;
}

namespace {

// Slots a selected part covers in its variable's flat layout.
uint32_t SlotSpan(const Compiler& c, const Subscript& entry) {
  TypeDecl* type = Compiler::ResolveAlias(c.UsedTypeAt(entry.type));
  // A record part covers its slot count (at least 1); any other entry covers one slot.
  return type && type->baseType == tcRecord ? std::max<uint32_t>(type->slotCount, 1) : 1;
}

// True only when two subscript paths of one variable can never name overlapping cells.
bool Disjoint(const Compiler& c, const std::vector<Subscript>& a,
              const std::vector<Subscript>& b) {
  // The walk covers the common prefix. Different constant indexes or non-overlapping slot ranges
  // prove the paths disjoint, and equal ranges move the walk one level deeper.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const Subscript& x = a[i];
    const Subscript& y = b[i];
    // A runtime index or pointer proves nothing, so overlap is assumed.
    if (x.kind != y.kind || x.kind == skIndexExpr || x.kind == skPointer) return false;
    if (x.kind == skConstIndex) {
      if (x.value != y.value) return true;
      continue;
    }
    const uint32_t xEnd = x.value + SlotSpan(c, x);
    const uint32_t yEnd = y.value + SlotSpan(c, y);
    if (xEnd <= y.value || yEnd <= x.value) return true;
    // For example, fields at 0 with span 3 and at 1 with span 1 overlap only partly, so no proof
    // is possible.
    if (x.value != y.value || xEnd != yEnd) return false;
  }
  // When one path is a prefix of the other, the shorter one contains the longer, so they overlap.
  return false;
}

}  // namespace

// The answer is conservative: true whenever evaluating e might read a cell that v names. It
// recurses into index expressions, call arguments, the procedural value, calculation operands and
// cast operands.
bool BodyCompiler::UsesVariable(const Operand& e, const Operand& v) const {
  switch (e.kind) {
    case OpKind::Variable:
    case OpKind::VarRef:
    case OpKind::Temp: {
      if (SameVariable(e, v)) return true;
      // Writing one element while reading another of the same variable is safe only when the two
      // provably differ; and a store must not change an index that the value still has to read.
      if (IsPlainPlace(v.kind) && e.varNumber == v.varNumber &&
          (e.subscripts.empty() || v.subscripts.empty() || !Disjoint(c_, e.subscripts, v.subscripts)))
        return true;
      for (const auto& entry : e.subscripts)
        if (entry.kind == skIndexExpr && entry.operand && UsesVariable(*entry.operand, v)) return true;
      return false;
    }
    case OpKind::Call:
    case OpKind::ProcVarCall:
      if (e.kind == OpKind::ProcVarCall && e.inner && UsesVariable(*e.inner, v)) return true;
      for (const auto& arg : e.arguments)
        if (arg.operand && UsesVariable(*arg.operand, v)) return true;
      return false;
    case OpKind::Calc:
      for (const auto& item : e.items)
        if (!item.isOperation && item.operand && UsesVariable(*item.operand, v)) return true;
      return false;
    case OpKind::Cast:
      return e.inner && UsesVariable(*e.inner, v);
    // Constants, computed values and the other kinds read no variable directly here.
    default:
      return false;
  }
}

}  // namespace qova
