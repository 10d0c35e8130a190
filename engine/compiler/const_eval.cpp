// Compile-time constants: the CONST expression reader with its three precedence levels, and the
// binary operation on compile-time values that the body compiler also uses to fold constants.
#include <cmath>
#include <cstring>

#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"
#include "engine/compiler/operators.h"
#include "engine/format/operations.h"

namespace qova {

namespace {

// Bytes of an integer constant of that base.
int IntWidth(uint8_t b) {
  return static_cast<int>(BaseWidth(b));
}

// Reads a constant's value bytes as a long double. Single and double reinterpret the stored
// little-endian bit pattern rather than converting a number, extended goes through
// BytesToExtended, and any other base is read as an integer; that last case lets a real left
// operand meet an integer right operand.
long double RealValue(uint8_t b, const std::string& bytes) {
  switch (b) {
    case tcSingle: {
      float f;
      // memcpy turns the 32-bit pattern into a float without breaking the aliasing rules that a
      // pointer cast would.
      const auto raw = static_cast<uint32_t>(LittleEndianValue(bytes));
      std::memcpy(&f, &raw, 4);
      return f;
    }
    case tcDouble: {
      double d;
      const uint64_t raw = LittleEndianValue(bytes);
      std::memcpy(&d, &raw, 8);
      return d;
    }
    case tcExtended:
      return BytesToExtended(bytes);
    default:
      return static_cast<long double>(Int64ConstantValue(b, bytes));
  }
}

// Rounds to the width of base `b`; false when a finite value does not fit.
bool RealBytes(uint8_t b, long double value, std::string& out) {
  // A finite value too large for float or double becomes infinity when converted, which is how the
  // overflow is detected. An infinite input stays infinite and is accepted.
  switch (b) {
    case tcSingle: {
      const auto f = static_cast<float>(value);
      if (std::isinf(f) && !std::isinf(value)) return false;
      uint32_t raw;
      std::memcpy(&raw, &f, 4);
      out = LittleEndianBytes(raw, 4);
      return true;
    }
    case tcDouble: {
      const auto d = static_cast<double>(value);
      if (std::isinf(d) && !std::isinf(value)) return false;
      uint64_t raw;
      std::memcpy(&raw, &d, 8);
      out = LittleEndianBytes(raw, 8);
      return true;
    }
    default:
      // Extended is the widest real, so the value is stored unchanged.
      out = ExtendedToBytes(value);
      return true;
  }
}

// Deep enough for any expression a person writes; keeps a hostile text from exhausting the stack.
constexpr int kMaxConstNesting = 200;

// Marks for the single prefix that ReadConstOperand allows before an operand.
constexpr uint8_t kMarkNone = 0;
constexpr uint8_t kMarkNot = 1;
constexpr uint8_t kMarkMinus = 2;

// One entry of the alternating operand/operator list built by ConstExpression. `position` is
// handed to EvalConstOperation as `rightPos` so that a type mismatch is reported there.
struct ConstItem {
  bool isOperation = false;
  uint8_t operation = 0;
  ConstValue value;
  uint32_t position = 0;
};

}  // namespace

// Dispatches on the left operand's resolved base type, and the right operand must fit that branch.
// The result replaces `left`, keeping the left's type except for comparisons, Boolean results and
// char concatenation. Fail and FailAt leave through CompileAbort, which is not a std::exception,
// so it passes the catch at the end. That catch only turns library exceptions into an internal
// error.
void Compiler::EvalConstOperation(TypeSpace space, ConstValue& left, uint8_t operation,
                                             const ConstValue& right, uint32_t rightPos) {
  auto typeOf = [&](int32_t number) {
    return ResolveAlias(space == TypeSpace::Types ? TypeAt(number) : UsedTypeAt(number));
  };
  // The plain type of a base code in this numbering space; the standard declarations guarantee one.
  auto plainType = [&](uint8_t b) -> int32_t {
    if (space == TypeSpace::UsedTypes) return UseBaseType(b);
    // In `Types` space, the first entry with that base and no extension.
    for (size_t i = 0; i < Types.size(); ++i)
      if (Types[i]->baseType == b && Types[i]->extension == 0) return static_cast<int32_t>(i);
    return kNoType;
  };
  // BOOLEAN is kept as a `Types` number, so UseType translates it for `UsedTypes` space.
  auto booleanType = [&] { return space == TypeSpace::Types ? BooleanType : UseType(BooleanType); };
  // Integer operations fold as the executor computes them; the comparisons are handled before.
  auto fold = [&](IntegerResult outcome) {
    // Each Fail is noreturn, so no case falls through into the next.
    switch (outcome) {
      case IntegerResult::kDivideByZero: Fail(errDivideByZero);
      case IntegerResult::kOverflow: Fail(errInternalError, "Integer overflow");
      case IntegerResult::kInvalidOperation: FailAt(errTypeMismatch, rightPos);
      default: break;
    }
  };
  auto setBoolean = [&](bool value) {
    left.type = booleanType();
    left.value.assign(1, value ? '\1' : '\0');
  };
  // The comparison result is a single byte, 0 or 1, of BOOLEAN type, whatever the operand types
  // were.
  auto compare = [&](auto l, auto r) { setBoolean(CompareValues(CompareCode(operation), l, r)); };

  const TypeDecl* lt = typeOf(left.type);
  const TypeDecl* rt = typeOf(right.type);
  // A type number out of range in the chosen space resolves to null and is reported as a mismatch.
  if (!lt || !rt) FailAt(errTypeMismatch, rightPos);
  uint8_t lb = lt->baseType;
  const uint8_t rb = rt->baseType;
  const bool comparison = IsComparison(operation);

  try {
    // An integer meeting a real becomes a real, as it does when the operands are not constants.
    if (IsIntegerBase(lb) && IsRealBase(rb) && (operation <= boDiv || comparison)) {
      // For example, 3 + 0.5 turns left into extended 3.0 and then takes the real branch below,
      // giving extended 3.5. For operations outside this condition the left stays integer, and the
      // integer branches then reject the real right operand.
      left.value = ExtendedToBytes(static_cast<long double>(Int64ConstantValue(lb, left.value)));
      left.type = plainType(tcExtended);
      lb = tcExtended;
    }

    // The integer branch handles bases of 32 bits or fewer. Both sides are read as int32 and
    // computed as uint32, with signedness taken from the left base. The result is written back at
    // the left's width, so a 64-bit right operand is refused here.
    if (IsInt32Base(lb)) {
      if (!IsInt32Base(rb)) FailAt(errTypeMismatch, rightPos);
      const int width = IntWidth(lb);
      const bool isUnsigned = IsUnsignedBase(lb);
      const int32_t l = IntConstantValue(lb, left.value);
      const int32_t r = IntConstantValue(rb, right.value);
      const auto ul = static_cast<uint32_t>(l);
      const auto ur = static_cast<uint32_t>(r);
      // The signedness decides the order. As unsigned, 0xFFFFFFFF is greater than 1; read as
      // signed, it is -1 and less than 1.
      if (comparison) return isUnsigned ? compare(ul, ur) : compare(l, r);
      uint32_t result = 0;
      fold(CalculateInt32(operation, ul, ur, !isUnsigned, result));
      left.value = LittleEndianBytes(result, width);
      return;
    }

    // Only a 64-bit left accepts any integer right operand, which Int64ConstantValue widens.
    if (lb == tcS64) {
      if (!IsIntegerBase(rb)) FailAt(errTypeMismatch, rightPos);
      const int64_t l = Int64ConstantValue(lb, left.value);
      const int64_t r = Int64ConstantValue(rb, right.value);
      if (comparison) return compare(l, r);
      uint64_t result = 0;
      fold(CalculateInt64(operation, static_cast<uint64_t>(l), static_cast<uint64_t>(r), result));
      left.value = LittleEndianBytes(result, 8);
      return;
    }

    // The result is rounded to the left's real width. Single plus double therefore yields a
    // single, and fails if the sum exceeds the single range.
    if (IsRealBase(lb)) {
      if (!IsNumericBase(rb)) FailAt(errTypeMismatch, rightPos);
      const long double l = RealValue(lb, left.value);
      const long double r = RealValue(rb, right.value);
      if (comparison) return compare(l, r);
      long double result;
      switch (operation) {
        case boAdd:
          result = l + r;
          break;
        case boSub:
          result = l - r;
          break;
        case boMul:
          result = l * r;
          break;
        case boDiv:
          if (r == 0) Fail(errDivideByZero);
          result = l / r;
          break;
        default: FailAt(errTypeMismatch, rightPos);
      }
      // Overflow, or an invalid operation such as infinity minus infinity.
      const bool operandsNaN = std::isnan(l) || std::isnan(r);
      const bool operandsInf = std::isinf(l) || std::isinf(r);
      std::string bytes;
      // Only an infinity or NaN that arises from non-special operands is an error. For example,
      // inf - inf gives NaN from non-NaN operands and fails, while inf + 1 stays infinite and is
      // accepted.
      if ((std::isnan(result) && !operandsNaN) || (std::isinf(result) && !operandsInf) ||
          !RealBytes(lb, result, bytes))
        Fail(errMathError);
      left.value = std::move(bytes);
      return;
    }

    // Chars and strings mix freely. Concatenation is the only arithmetic allowed, and 'a' + 'b'
    // gives the plain string "ab".
    if (lb == tcString || lb == tcChar) {
      if (rb != tcString && rb != tcChar) FailAt(errTypeMismatch, rightPos);
      if (comparison) {
        // Byte-wise, unsigned, a proper prefix first: the order the executor compares strings in.
        return compare(std::string_view(left.value), std::string_view(right.value));
      }
      if (operation != boAdd) FailAt(errTypeMismatch, rightPos);
      left.value += right.value;
      if (lb == tcChar) left.type = plainType(tcString);
      return;
    }

    // Two Booleans combine logically, as Boolean variables do at run time.
    if (lb == tcEnum && lt == rt && lt == typeOf(booleanType()) && operation >= boAnd && operation <= boXor) {
      // substr(0, 4) takes at most four bytes, so it also reads the one-byte value that setBoolean
      // stores.
      const bool l = LittleEndianValue(left.value.substr(0, 4)) != 0;
      const bool r = LittleEndianValue(right.value.substr(0, 4)) != 0;
      return setBoolean(operation == boAnd ? (l && r) : operation == boOr ? (l || r) : (l != r));
    }

    // Other enumerations compare only within one resolved type, by their unsigned ordinal.
    if (lb == tcEnum && comparison && lt == rt) {
      const auto l = static_cast<uint32_t>(LittleEndianValue(left.value.substr(0, 4)));
      const auto r = static_cast<uint32_t>(LittleEndianValue(right.value.substr(0, 4)));
      return compare(l, r);
    }
    FailAt(errTypeMismatch, rightPos);
  } catch (const std::exception& e) {
    Fail(errInternalError, e.what());
  }
}

// Reads at most one prefix, then one operand, leaving the parser past it, and finally applies the
// prefix at the operand's base width. "NOT -x" reaches the switch with a minus token and fails as
// a syntax error.
void Compiler::ReadConstOperand(ConstValue& value, uint32_t& position) {
  Tokenizer& p = *Parser;
  // The same lookup as plainType in `Types` space: literals take the first plain type of their
  // base.
  auto firstType = [&](uint8_t b) -> int32_t {
    for (size_t i = 0; i < Types.size(); ++i)
      if (Types[i]->baseType == b && Types[i]->extension == 0) return static_cast<int32_t>(i);
    return kNoType;
  };
  auto baseOf = [&](int32_t number) -> uint8_t {
    const TypeDecl* t = ResolveAlias(TypeAt(number));
    return t ? t->baseType : 0;
  };

  uint8_t mark = kMarkNone;
  if (p.CurrentToken() == tkNot) {
    mark = kMarkNot;
    p.Next();
  } else if (p.CurrentToken() == tkMinus) {
    mark = kMarkMinus;
    p.Next();
  }
  switch (p.CurrentToken()) {
    case tkEOF:
      Fail(errUnexpectedEndOfFile);
    case tkIdentifier: {
      // FindConstant searches from the last declared, so a later constant of the same name wins.
      const int32_t index = FindConstant(p.TokenText());
      if (index < 0) Fail(errUnknownIdentifier);
      value = Constants[index]->value;
      p.Next();
      position = p.CurrentPos();
      const uint8_t b = baseOf(value.type);
      const bool integer = IsIntegerBase(b);
      // NOT needs an integer constant; minus needs an integer or a real. A BOOLEAN constant, being
      // an enumeration, takes neither prefix.
      if ((mark == kMarkNot && !integer) || (mark == kMarkMinus && !integer && !IsRealBase(b)))
        Fail(errTypeMismatch);
      break;
    }
    case tkOpenRound: {
      p.Next();
      ConstValue inner = ConstExpression(tkCloseRound);
      Expect(tkCloseRound, errCloseRoundExpected);
      const uint8_t b = baseOf(inner.type);
      if ((mark == kMarkNot && !IsIntegerBase(b)) || (mark == kMarkMinus && !IsRealBase(b)))
        Fail(errTypeMismatch);
      value = std::move(inner);
      p.Next();
      position = p.CurrentPos();
      break;
    }
    case tkInteger:
    case tkHexInt: {
      position = p.CurrentPos();
      const int64_t number = LiteralToInt64(p.TokenText());
      value.type = firstType(tcS32);
      value.value = LittleEndianBytes(static_cast<uint64_t>(number), 4);
      p.Next();
      break;
    }
    case tkReal: {
      // A real literal accepts minus but not NOT.
      if (mark == kMarkNot) Fail(errTypeMismatch);
      position = p.CurrentPos();
      long double number = 0;
      if (!LiteralToExtended(p.TokenText(), number)) Fail(errSyntaxError);
      value.type = firstType(tcExtended);
      value.value = ExtendedToBytes(number);
      p.Next();
      break;
    }
    case tkString:
    case tkChar:
      // String literals take no prefix and are typed as the plain string even when the token is a
      // char.
      if (mark != kMarkNone) Fail(errTypeMismatch);
      value.type = firstType(tcString);
      value.value = ReadStringLiteralRun(p);
      position = p.CurrentPos();
      break;
    default:
      Fail(errSyntaxError);
  }
  // The marks act as they do on constants in procedure bodies and in the executor: NOT is a
  // logical not, minus a negation at the value's width.
  const uint8_t b = baseOf(value.type);
  if (mark == kMarkNot) {
    value.value = NotIntegerBytes(value.value, IntWidth(b));
  } else if (mark == kMarkMinus) {
    // Reals are negated in place at their full width, integers at their integer width. For
    // example, -5 as an S32 constant becomes the four bytes of -5.
    if (IsRealBase(b))
      NegateRealBytes(value.value, BaseWidth(b));
    else
      value.value = NegateIntegerBytes(value.value, IntWidth(b));
  }
}

// Stage entry point: returns null when the error exit was taken, because the value is assigned
// only after ConstExpression returns.
std::unique_ptr<ConstValue> Compiler::ReadConstExpression(uint8_t terminator) {
  std::unique_ptr<ConstValue> value;
  RunToEnd([&] { value = std::make_unique<ConstValue>(ConstExpression(terminator)); });
  return value;
}

ConstValue Compiler::ConstExpression(uint8_t terminator) {
  Tokenizer& p = *Parser;
  const NestingGuard nesting(constNesting_, kMaxConstNesting);
  if (!nesting.Entered()) Fail(errCustom, "Expression nested too deeply");

  // Operands and operators alternate, an operand first.
  std::vector<ConstItem> items;
  // An even list size means an operand is due, an odd size an operator or a stop token. The stop
  // token is left for the caller, not consumed. For example, "1 + 2 * 3;" gives [1, +, 2, *, 3]
  // and stops at the semicolon.
  for (;;) {
    if (items.size() % 2 == 0) {
      ConstItem item;
      ReadConstOperand(item.value, item.position);
      items.push_back(std::move(item));
      continue;
    }
    const TokenKind token = p.CurrentToken();
    if (token == terminator || token == tkSemicolon || token == tkComma || token == tkCloseRound ||
        token == tkCloseBlock || token == tkElse || token == tkEnd || token == tkTo)
      break;
    if (token == tkEOF) Fail(errUnexpectedEndOfFile);
    const int operation = OperationOf(token);
    if (operation < 0) Fail(errSyntaxError);
    ConstItem item;
    item.isOperation = true;
    item.operation = static_cast<uint8_t>(operation);
    items.push_back(std::move(item));
    p.Next();
  }

  // Folds operators in precedence order, each through EvalConstOperation in `Types` space,
  // collapsing left, operator and right into the left item.
  ReduceByPrecedence(items, [&](ConstItem& left, const ConstItem& op, const ConstItem& right) {
    EvalConstOperation(TypeSpace::Types, left.value, op.operation, right.value, right.position);
  });
  // A well-formed alternating list always reduces to exactly one operand.
  if (items.size() != 1) InternalError("0001B");
  return std::move(items[0].value);
}

}  // namespace qova
