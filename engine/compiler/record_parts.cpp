// Record-typed fields of records used as a whole: `b.Inner := a.Inner`, `parts[0] := a.Inner`, a field
// passed by value or by reference.
//
// At run time a record is flat: a field whose type is a record is replaced by that record's leaves, in
// place, so there is no cell for `a.Inner` itself, only the run of cells of its leaves inside `a`. The
// element operands reach one leaf; a whole field is therefore copied leaf by leaf, between its run and
// a record of the field's type (a temporary, or the argument slot of a call).
#include <algorithm>

#include "engine/compiler/compiler.h"

namespace qova {

bool BodyCompiler::IsRecordPart(const Operand& operand) {
  if (operand.kind != OpKind::Variable && operand.kind != OpKind::VarRef) return false;
  if (operand.subscripts.empty() || operand.subscripts.back().kind != skField) return false;
  TypeDecl* type = c_.ResolveAlias(c_.UsedTypeAt(operand.subscripts.back().type));
  return type && type->baseType == tcRecord;
}

void BodyCompiler::OpenRecordPart(Operand& place, RecordPartCells& cells) {
  TypeDecl* type = OperandTypeRecord(place);
  cells.count = type ? std::max<uint32_t>(type->slotCount, 1) : 1;
  cells.first = 0;
  size_t chain = place.subscripts.size();  // the subscripts that lead to the record holding the cells
  if (IsRecordPart(place)) {
    cells.first = place.subscripts.back().value;
    --chain;
  }
  if (chain == 0) {
    // A plain variable (or a VAR parameter, which the element operands follow).
    cells.container = place.varNumber;
    return;
  }
  cells.pointer = EmitPointerChain(place, chain);
  cells.container = cells.pointer->varNumber;
}

void BodyCompiler::CloseRecordPart(RecordPartCells& cells) {
  if (cells.pointer) FreeTemp(cells.pointer);
  cells.count = 0;
}

void BodyCompiler::CopyLeaves(uint32_t dst, uint32_t dstFirst, uint32_t src, uint32_t srcFirst,
                              uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    EmitOpcode(opAssign);
    EmitByte(okElementFixed);
    EmitU32(dst);
    EmitU32(dstFirst + k);
    EmitByte(okElementFixed);
    EmitU32(src);
    EmitU32(srcFirst + k);
  }
}

bool BodyCompiler::CopyRecordCells(Operand& source, Operand& destination) {
  const auto isPlace = [](const Operand& op, bool asDestination) {
    if (op.modifiers & (omNot | omMinus)) return false;
    if (op.kind != OpKind::Variable && !(asDestination && op.kind == OpKind::Temp)) return false;
    for (const Subscript& entry : op.subscripts)
      if (entry.kind == skPointer) return false;
    return true;
  };
  if (!isPlace(source, false) || !isPlace(destination, true)) return false;
  TypeDecl* type = OperandTypeRecord(destination);
  if (!type || type->baseType != tcRecord || type != OperandTypeRecord(source)) return false;
  if (SameVariable(source, destination)) return true;
  RecordPartCells from, to;
  OpenRecordPart(source, from);
  OpenRecordPart(destination, to);
  CopyLeaves(to.container, to.first, from.container, from.first, std::min(to.count, from.count));
  CloseRecordPart(to);
  CloseRecordPart(from);
  return true;
}

// The value is stored into a record of the field's type first (which checks it and computes it once),
// then copied into the field's leaves: the source may itself be read from the same record.
void BodyCompiler::StoreIntoRecordPart(Operand& source, Operand& part) {
  if (SameVariable(source, part)) return;
  OperandPtr t = NewTemp(OperandType(part));
  t->position = part.position;
  StoreValue(source, *t);
  RecordPartCells cells;
  OpenRecordPart(part, cells);
  CopyLeaves(cells.container, cells.first, t->varNumber, 0, cells.count);
  CloseRecordPart(cells);
  FreeTemp(t);
}

}  // namespace qova
