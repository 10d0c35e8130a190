// Expressions of procedure bodies: reading them into operand trees, ordering operations by precedence
// and folding constants, the result type of every binary operation, and the two compatibility rules
// used whenever a value is stored. No code is emitted here; StoreValue turns the tree into code.
#include "engine/compiler/body_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"
#include "engine/compiler/operators.h"

namespace qova {

using body::Unary;

// ---- ReadExpression ------------------------------------------------------------------------------------

namespace {

// Far beyond what a script writes by hand, and far below what exhausts the stack.
constexpr int kMaxExpressionDepth = 100;
// Counts the binary operators in one outermost expression, nested parentheses included, and is
// checked in ReadExpression.
constexpr uint32_t kMaxExpressionOperations = 2000;

}  // namespace

// Reads at most one NOT or minus prefix and then a single operand chosen by the current token. The
// prefix is either stored in the operand's modifiers, passed on to the reader for LOW, HIGH,
// ASSIGNED, Chr, Ord, address-of or an array constructor, or refused with errTypeMismatch.
OperandPtr BodyCompiler::ReadExpressionOperand() {
  uint8_t prefix = 0;
  if (Parser->CurrentToken() == tkNot) {
    prefix = omNot;
    Parser->Next();
  } else if (Parser->CurrentToken() == tkMinus) {
    prefix = omMinus;
    Parser->Next();
  }
  const uint8_t tk = Parser->CurrentToken();
  const uint32_t pos = Parser->CurrentPos();
  OperandPtr op;
  if (tk == tkEOF) c_.Fail(errUnexpectedEndOfFile);
  if (tk == tkIdentifier && (Parser->TokenText() == "LOW" || Parser->TokenText() == "HIGH")) {
    op = ReadLowHigh(Parser->TokenText() == "HIGH", prefix);
  } else if (tk == tkIdentifier && Parser->TokenText() == "ASSIGNED") {
    op = ReadAssigned(prefix);
  } else if (tk == tkChr) {
    op = ReadChr(prefix);
  } else if (tk == tkOrd) {
    op = ReadOrd(prefix);
  } else if (tk == tkAddressOf) {
    op = ReadProcAddress(prefix);
  } else if (tk == tkOpenBlock) {
    op = ReadArrayConstructor(prefix);
  } else if (tk == tkIdentifier && Parser->TokenText() == "NIL") {
    // NIL accepts no prefix.
    if (prefix) c_.Fail(errTypeMismatch);
    op = std::make_unique<Operand>();
    op->kind = OpKind::Nil;
    op->position = pos;
    Parser->Next();
  } else if (tk == tkIdentifier) {
    op = ReadOperand(rmValue);
    const int32_t type = OperandType(*op);
    TypeDecl* record = c_.ResolveAlias(c_.UsedTypeAt(type));
    // An identifier operand must have a known used type. NOT needs an integer or Boolean type and
    // minus a numeric base.
    if (type == kNoType || !record) c_.FailAt(errTypeMismatch, op->position);
    if ((prefix == omNot && !c_.IsIntegerOrBoolean(type)) ||
        (prefix == omMinus && !IsNumericBase(record->baseType))) c_.Fail(errTypeMismatch);
    op->modifiers |= prefix;
  } else if (tk == tkOpenRound) {
    Parser->Next();
    op = ReadExpression(tkCloseRound);
    c_.Expect(tkCloseRound, errCloseRoundExpected);
    const int32_t type = OperandType(*op);
    TypeDecl* record = c_.ResolveAlias(c_.UsedTypeAt(type));
    if ((prefix == omNot && !c_.IsIntegerOrBoolean(type)) ||
        (prefix == omMinus && !(record && IsRealBase(record->baseType)))) c_.Fail(errTypeMismatch);
    op->modifiers ^= prefix;  // NOT (NOT x) and -(-x) cancel
    Parser->Next();
  } else if (tk == tkInteger || tk == tkHexInt) {
    const int64_t value = LiteralToInt64(Parser->TokenText());
    // A literal that fits in 32 unsigned bits is stored as a 4-byte S32 constant; anything larger
    // becomes an 8-byte S64. For example, 5 gives 05 00 00 00, while 4294967296 gives 8 bytes as
    // S64.
    if (value >= 0 && value <= 0xFFFFFFFFLL)
      op = NewConstantOperand(c_.UseBaseType(tcS32), LittleEndianBytes(static_cast<uint64_t>(value), 4), pos);
    else
      op = NewConstantOperand(c_.UseBaseType(tcS64), LittleEndianBytes(static_cast<uint64_t>(value), 8), pos);
    op->modifiers = prefix;
    Parser->Next();
  } else if (tk == tkReal) {
    // A real literal accepts a minus prefix but not NOT.
    if (prefix == omNot) c_.Fail(errTypeMismatch);
    long double value = 0;
    if (!LiteralToExtended(Parser->TokenText(), value)) c_.Fail(errSyntaxError);
    op = NewConstantOperand(c_.UseBaseType(tcExtended), ExtendedToBytes(value), pos);
    op->modifiers = prefix;
    Parser->Next();
  } else if (tk == tkString || tk == tkChar) {
    // Strings and characters take no prefix. Adjacent string and character tokens are joined into
    // one String constant.
    if (prefix) c_.Fail(errTypeMismatch);
    std::string text = ReadStringLiteralRun(*Parser);
    op = NewConstantOperand(c_.UseBaseType(tcString), std::move(text), pos);
  } else {
    c_.Fail(errSyntaxError);
  }
  return op;
}

// Collects a flat list that alternates operand and operator, with operands at even indexes, until
// the terminator or an expression-ending token. It then reduces the list to one operand.
// NestingGuard counts ReadExpression calls that are still open, such as those for parenthesized
// subexpressions, and fails beyond kMaxExpressionDepth.
OperandPtr BodyCompiler::ReadExpression(uint8_t terminator) {
  const NestingGuard nesting(Body.expressionDepth, kMaxExpressionDepth);
  if (!nesting.Entered()) c_.Fail(errCustom, "Expression too complex");
  // The operation count covers a whole expression, nested ones included.
  if (Body.expressionDepth == 1) Body.expressionOperations = 0;
  std::vector<ExprItem> items;
  for (;;) {
    // An even count means an operand is due next.
    if (items.size() % 2 == 0) {
      ExprItem item;
      item.operand = ReadExpressionOperand();
      items.push_back(std::move(item));
      continue;
    }

    const TokenKind tk = Parser->CurrentToken();
    if (tk == terminator) break;
    // Any token ordered at or after tkExit cannot continue an expression.
    if (tk >= tkExit) c_.Fail(errSyntaxError);
    if (tk == tkEOF) c_.Fail(errUnexpectedEndOfFile);
    // These tokens end the expression without being consumed; the caller checks which one it was.
    if (tk == tkSemicolon || tk == tkComma || tk == tkCloseRound || tk == tkCloseBlock || tk == tkElse ||
        tk == tkEnd || tk == tkTo)
      break;
    // tkDiv is mapped to boDiv here; every other operator goes through OperationOf, where a
    // negative result means the token is not an operator.
    const int operation = tk == tkDiv ? boDiv : OperationOf(tk);
    if (operation < 0) c_.Fail(errSyntaxError);
    if (++Body.expressionOperations > kMaxExpressionOperations) c_.Fail(errCustom, "Expression too complex");
    ExprItem item;
    item.isOperation = true;
    item.operation = static_cast<uint8_t>(operation);
    items.push_back(std::move(item));
    Parser->Next();
  }
  // The loop breaks only when the count is odd, so the list always ends with an operand.
  ReduceExpression(items);
  return std::move(items[0].operand);
}

// ---- ReduceExpression ----------------------------------------------------------------------------------

void BodyCompiler::ReduceExpression(std::vector<ExprItem>& items) {
  // The list must be non-empty and odd in length, alternating operand and operator; anything else
  // is an internal error.
  if (items.empty() || items.size() % 2 == 0) c_.InternalError("0001B");
  // Unary prefixes on constants are folded first, so binary folding sees plain values.
  for (auto& item : items)
    if (!item.isOperation && item.operand && item.operand->kind == OpKind::Constant)
      FoldUnaryConstant(*item.operand);
  if (items.size() == 1) return;

  // Two constants fold; anything else becomes a calculation operand.
  ReduceByPrecedence(items, [&](ExprItem& leftItem, const ExprItem& op, ExprItem& rightItem) {
    OperandPtr& left = leftItem.operand;
    OperandPtr& right = rightItem.operand;
    const uint8_t operation = op.operation;
    // Two constants are combined by EvalConstOperation, passing the right operand's position, and
    // no node is built.
    if (left->kind == OpKind::Constant && right->kind == OpKind::Constant) {
      c_.EvalConstOperation(TypeSpace::UsedTypes, *left->constant, operation, *right->constant, right->position);
      return;
    }
    // Otherwise the result type comes from BinaryResultType, and kNoType is a mismatch reported at
    // the right operand. A Calc node holding [left, operator, right] replaces the left slot, so x
    // + 1 with two integers becomes Calc{x, boAdd, 1} with x's type.
    const int32_t type = BinaryResultType(*left, *right, operation);
    if (type == kNoType) c_.FailAt(errTypeMismatch, right->position);
    auto calc = std::make_unique<Operand>();
    calc->kind = OpKind::Calc;
    calc->type = type;
    calc->position = left->position;
    calc->items.resize(3);
    calc->items[0].operand = std::move(left);
    calc->items[1].isOperation = true;
    calc->items[1].operation = operation;
    calc->items[2].operand = std::move(right);
    left = std::move(calc);
  });
  if (items.size() != 1) c_.InternalError("0001B");
}

// ---- Unary folding -------------------------------------------------------------------------------------

void BodyCompiler::FoldUnaryConstant(Operand& constant) {
  if (constant.kind != OpKind::Constant || !constant.constant) return;
  const uint8_t unary = Unary(constant.modifiers);
  if (unary != omNot && unary != omMinus) return;
  TypeDecl* type = c_.ResolveAlias(c_.UsedTypeAt(constant.constant->type));
  if (!type) return;
  std::string& bytes = constant.constant->value;
  // The modifier is cleared before the checks, so a prefix that cannot be folded is simply
  // dropped.
  constant.modifiers &= static_cast<uint8_t>(~unary);
  // Integers fold at their width (an enumeration as the Longword it is written as). The run-time Not
  // and Negate refuse 64-bit values, so a constant one is folded here instead of dropping the sign.
  const uint8_t base = type->baseType;
  // Enumerations fold at width 4 and integers at their base width; width 0 means the constant is
  // not an integer.
  const int width = base == tcEnum ? 4 : IsIntegerBase(base) ? static_cast<int>(BaseWidth(base)) : 0;
  if (width > 0) {
    // NotIntegerBytes gives 1 for a zero value and 0 otherwise, at the same width. For example,
    // NOT 0 gives 1 and NOT 5 gives 0. Minus on an enumeration constant is dropped.
    if (unary == omNot)
      bytes = NotIntegerBytes(bytes, width);
    else if (base != tcEnum)
      bytes = NegateIntegerBytes(bytes, width);
    return;
  }
  // Reals flip their sign bit; for any other base the prefix is dropped.
  if (unary == omMinus && IsRealBase(base)) NegateRealBytes(bytes, BaseWidth(base));
}

// ---- Binary result types -------------------------------------------------------------------------------

int32_t BodyCompiler::BinaryResultType(const Operand& l, const Operand& r, uint8_t operation) {
  // Aliases are resolved, and the result is a used-type number, with kNoType meaning the operation
  // is refused. A Variant on one side usually gives the Variant's type.
  const int32_t lt = OperandType(l);
  const int32_t rt = OperandType(r);
  TypeDecl* L = c_.ResolveAlias(c_.UsedTypeAt(lt));
  TypeDecl* R = c_.ResolveAlias(c_.UsedTypeAt(rt));
  if (lt == kNoType || rt == kNoType || !L || !R) return kNoType;
  const uint8_t lb = L->baseType;
  const uint8_t rb = R->baseType;
  const bool lVar = lb == tcVariant, rVar = rb == tcVariant;
  const bool lInt = IsIntegerBase(lb), rInt = IsIntegerBase(rb);
  const bool lNum = IsNumericBase(lb), rNum = IsNumericBase(rb);
  const bool lStr = lb == tcString, rStr = rb == tcString;
  const bool lChr = lb == tcChar, rChr = rb == tcChar;
  const bool lByte = lb == tcU8, rByte = rb == tcU8;
  auto numeric = [&]() { return IsRealBase(lb) ? lt : rt; };

  switch (operation) {
    case boAdd:
      if (lVar && (rVar || rStr || rChr || rNum)) return lt;
      if (rVar && (lVar || lStr || lChr || lNum)) return rt;
      if (lInt && rInt) return lt;
      // A mixed numeric pair takes the left type when the left is real, else the right type. For
      // example, Longint + Single gives Single, and Double + Longint gives Double.
      if (lNum && rNum) return numeric();
      if (lStr && rChr) return lt;
      if (lChr && rStr) return rt;
      // Two Chars added become a String. A Byte may also be joined to a String.
      if (lChr && rChr) return c_.UseBaseType(tcString);
      if (lStr && rStr) return lt;
      if (lStr && rByte) return lt;
      if (lByte && rStr) return rt;
      return kNoType;
    case boSub:
    case boMul:
    case boDiv:
      if (lVar && (rVar || rNum)) return lt;
      if (rVar && lNum) return rt;
      // Two integers keep the left operand's type, so Byte * Longint gives Byte.
      if (lInt && rInt) return lt;
      if (lNum && rNum) return numeric();
      return kNoType;
    case boMod:
    case boShl:
    case boShr:
    case boAnd:
    case boOr:
    case boXor: {
      if (lVar && (rVar || rInt)) return lt;
      if (rVar && lInt) return rt;
      if (lInt && rInt) return lt;
      // This relies on boMod, boShl and boShr being numbered below boAnd: those three accept only
      // integers, while and, or and xor also accept two Booleans.
      if (operation < boAnd || !IsBooleanType(lt) || !IsBooleanType(rt)) return kNoType;
      if (operation == boAnd || operation == boOr) {
        // A constant Boolean operand makes the operation redundant or constant; say so, once.
        const bool isAnd = operation == boAnd;
        auto truth = [](const Operand& c) {
          // A constant counts as True only when its first byte is 1.
          return !c.constant->value.empty() && static_cast<uint8_t>(c.constant->value[0]) == 1;
        };
        // The caller folds two constants before asking, so at most one operand is a constant here.
        const Operand* constant = l.kind == OpKind::Constant ? &l : r.kind == OpKind::Constant ? &r : nullptr;
        if (constant) {
          const bool left = constant == &l;
          const bool value = truth(*constant);
          CompilerMessage* m;
          if (isAnd && value)
            m = c_.ReportWarning(warnNotNeeded, left ? "\"True and\"" : "\"and True\"");
          else if (isAnd)
            m = c_.ReportWarning(warnAlwaysEvaluatesTo, "False");
          else if (value)
            m = c_.ReportWarning(warnAlwaysEvaluatesTo, "True");
          else
            m = c_.ReportWarning(warnNotNeeded, left ? "\"False or\"" : "\"or False\"");
          m->position = constant->position;
        }
      }
      return lt;
    }
    // Numbers with numbers, and Strings or Chars with Strings, compare to a Boolean. Equality and
    // inequality also allow two Chars, or two values of the same enumeration type. A Variant
    // paired with any other remaining type still yields a Boolean.
    default: {  // comparisons
      if (lVar && (rVar || rStr || rChr || rNum)) return lt;
      if (rVar && (lStr || lChr || lNum)) return rt;
      // Registers Boolean as a used type, so the result number refers to the used-type table.
      const int32_t boolean = c_.UseType(c_.BooleanType);
      if (lNum && rNum) return boolean;
      if ((lStr && rStr) || (lChr && rStr) || (lStr && rChr)) return boolean;
      if (lVar || rVar) return boolean;
      if (operation == boNotEqual || operation == boEqual) {
        if (lChr && rChr) return boolean;
        if (lb == tcEnum && L == R) return boolean;
      }
      return kNoType;
    }
  }
}

// ---- Compatibility -------------------------------------------------------------------------------------

bool BodyCompiler::IsCompatibleType(const TypeDecl* target, const TypeDecl* source) const {
  // Compatibility is decided by base kind after alias resolution. Procedure pointers must be the
  // same type, and a Variant matches either way. Any integer fits any integer, and any numeric
  // fits a real. A String accepts a String or a Char. Arrays, records and enumerations match any
  // other of their kind, whatever their elements or members.
  const TypeDecl* T = c_.ResolveAlias(const_cast<TypeDecl*>(target));
  const TypeDecl* S = c_.ResolveAlias(const_cast<TypeDecl*>(source));
  if (!T || !S) return false;
  const uint8_t tb = T->baseType;
  const uint8_t sb = S->baseType;
  if (tb == tcProcPtr && T == S) return true;
  if (tb == tcVariant || sb == tcVariant) return true;
  if (IsIntegerBase(tb) && IsIntegerBase(sb)) return true;
  if (IsRealBase(tb) && IsNumericBase(sb)) return true;
  if (tb == tcString && (sb == tcString || sb == tcChar)) return true;
  if (tb == tcChar && sb == tcChar) return true;
  if (tb == tcArray && sb == tcArray) return true;
  if (tb == tcRecord && sb == tcRecord) return true;
  if (tb == tcEnum && sb == tcEnum) return true;
  return false;
}

bool BodyCompiler::CheckAssignable(Operand& destination, Operand& source) {
  // An operand marked omNoTypeCheck skips the check entirely.
  if (destination.modifiers & omNoTypeCheck) return true;
  TypeDecl* d = OperandTypeRecord(destination);
  TypeDecl* s = OperandTypeRecord(source);
  // 'A' is a one-character String literal; stored into a Char it is that character.
  if (d && s && d->baseType == tcChar && s->baseType == tcString && source.kind == OpKind::Constant &&
      source.constant->value.size() == 1) {
    // Retypes the constant in place, so the value that is later stored is a Char.
    source.constant->type = c_.UseBaseType(tcChar);
    s = OperandTypeRecord(source);
  }
  return IsCompatibleType(d, s);
}

}  // namespace qova
