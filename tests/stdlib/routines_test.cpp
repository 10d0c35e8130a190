// The library's host procedures called as the interpreter calls them, on hand-made stacks: the cases
// here are those a script cannot easily set up (wrong argument types, out-of-memory, raw element
// blocks); everything a script can say is covered by the script tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/exec/exec.h"
#include "engine/stdlib/routines.h"

namespace qova {
namespace {

// Each Type call appends a RuntimeType that exec.TypeTable owns, and each cell made by New is kept
// in cells_ and released in reverse order when the test ends, after the value stack is emptied so
// no stack entry still points at a released cell.
class RoutinesTest : public ::testing::Test {
 protected:
  ~RoutinesTest() override {
    exec.ValueStack.Clear();
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) exec.ReleaseValue(*it);
  }

  // A fresh type is made on every call, even for the same base; the returned pointer stays valid
  // as the table grows because the table holds unique_ptrs.
  RuntimeType* Type(std::uint8_t base, std::uint32_t elementType = 0) {
    auto type = std::make_unique<RuntimeType>();
    type->BaseType = base;
    type->ElementType = elementType;
    exec.TypeTable.push_back(std::move(type));
    return exec.TypeTable.back().get();
  }
  // Linear search for the table index of a type, used to give an array type its element type;
  // kNone when the type is not in the table.
  std::uint32_t IndexOf(const RuntimeType* type) const {
    for (std::uint32_t i = 0; i < exec.TypeTable.size(); ++i)
      if (exec.TypeTable[i].get() == type) return i;
    return kNone;
  }
  Cell* New(RuntimeType* type) {
    cells_.push_back(exec.CreateValue(type));
    return cells_.back();
  }
  Cell* Int(std::int32_t value) {
    Cell* cell = New(Type(tcS32));
    cell->Data.S32 = value;
    return cell;
  }
  Cell* Str(std::string_view text) {
    Cell* cell = New(Type(tcString));
    EngineStringSet(&cell->Data.Str, text);
    return cell;
  }
  static std::string Text(const Cell* cell) { return std::string(EngineStringView(cell->Data.Str)); }

  // Calls the routine `name` as the executor calls it, with the arguments given first to last and,
  // for a function, the result variable: pushed as a caller pushes them, last argument lowest.
  bool Call(std::string_view name, std::initializer_list<Cell*> args, Cell* result = nullptr) {
    // A name without a library row fails the test and the call.
    const LibraryRoutine* routine = FindLibraryRoutine(name);
    EXPECT_NE(routine, nullptr) << name;
    if (routine == nullptr) return false;
    exec.ValueStack.Clear();
    std::vector<Cell*> ordered(args);
    // For example Call("DELETE", {s, i, n}) pushes n, then i, then s, and a function's result
    // variable goes on top of them.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) exec.ValueStack.Add(*it);
    if (result != nullptr) exec.ValueStack.Add(result);
    RuntimeProc proc;
    proc.Imported = true;
    // The proc record is built by hand: Ext1 carries the routine row and Ext2 is 1 for a function
    // and 0 for a procedure.
    proc.Ext1 = reinterpret_cast<std::uintptr_t>(routine);
    proc.Ext2 = IsFunction(*routine) ? 1 : 0;
    exec.Status = esRunning;  // as inside Run, so that a reported error ends "the run"
    return CallLibraryRoutine(exec, proc, exec.GlobalTable, exec.ValueStack);
  }

  Executor exec;

 private:
  std::vector<Cell*> cells_;
};

TEST_F(RoutinesTest, StringVarArgumentsMustBeStrings) {
  Cell* number = Int(5);
  // A number where a string VAR parameter is expected makes the call return false without setting
  // LastError.
  EXPECT_FALSE(Call("DELETE", {number, Int(1), Int(1)}));
  EXPECT_FALSE(Call("INSERT", {Str("x"), number, Int(1)}));
  EXPECT_FALSE(Call("SETLENGTH", {number, Int(1)}));
  EXPECT_FALSE(Call("STRGET", {number, Int(1)}, New(Type(tcU8))));
  EXPECT_EQ(exec.LastError, ErNoError);

  // StrSet reports its own error instead of failing the call.
  EXPECT_TRUE(Call("STRSET", {Int('a'), Int(1), number}));
  EXPECT_EQ(exec.LastError, erCustomError);
  EXPECT_EQ(exec.LastErrorParam, "Invalid Type");
}

// For a three-character string, indices 0, 4 and -1 are all out of range; the error is reset
// before each call so each check sees only that call's error, and s stays 'abc'.
TEST_F(RoutinesTest, StrGetAndStrSetReportOutOfStringRange) {
  Cell* s = Str("abc");
  Cell* c = New(Type(tcU8));
  for (std::int32_t index : {0, 4, -1}) {
    exec.RaiseError(kNone, kNone, ErNoError, {});
    EXPECT_TRUE(Call("STRGET", {s, Int(index)}, c));
    EXPECT_EQ(exec.LastError, erCustomError) << index;
    EXPECT_EQ(exec.LastErrorParam, "Out Of String Range");
    exec.RaiseError(kNone, kNone, ErNoError, {});
    EXPECT_TRUE(Call("STRSET", {Int('z'), Int(index), s}));
    EXPECT_EQ(exec.LastErrorParam, "Out Of String Range");
  }
  EXPECT_EQ(Text(s), "abc");

  // A write goes to the variable's own copy of shared bytes.
  Cell* other = Str("");
  // other now shares s's bytes, so the write below must separate them.
  EngineStringAssign(&other->Data.Str, s->Data.Str);
  exec.RaiseError(kNone, kNone, ErNoError, {});
  EXPECT_TRUE(Call("STRSET", {Int('Z'), Int(3), s}));
  EXPECT_EQ(exec.LastError, ErNoError);
  EXPECT_EQ(Text(s), "abZ");
  EXPECT_EQ(Text(other), "abc");
}

TEST_F(RoutinesTest, UnjudgeableAssignedArgumentsFail) {
  // A variant or double argument makes !ASSIGNED fail; a nil pointer reads 0 and a non-empty
  // string 1.
  Cell* result = New(Type(tcU8));
  EXPECT_FALSE(Call("!ASSIGNED", {New(Type(tcVariant))}, result));
  EXPECT_FALSE(Call("!ASSIGNED", {New(Type(tcDouble))}, result));
  EXPECT_TRUE(Call("!ASSIGNED", {New(Type(tcPointer))}, result));
  EXPECT_EQ(result->Data.U8, 0);
  EXPECT_TRUE(Call("!ASSIGNED", {Str("x")}, result));
  EXPECT_EQ(result->Data.U8, 1);
}

TEST_F(RoutinesTest, ResultsBeyondTheStringLimitAreOutOfMemory) {
  const std::size_t limit = EngineStringLimit();
  // With the limit at 1000, 1001 copies are one character over; PADL's width of two billion is far
  // beyond it; the old limit is restored so later tests keep it, and the result text stays empty.
  SetEngineStringLimit(1000);
  Cell* result = Str("");
  EXPECT_TRUE(Call("REPLICATE", {Int('x'), Int(1001)}, result));
  EXPECT_EQ(exec.LastError, erOutOfMemory);
  exec.RaiseError(kNone, kNone, ErNoError, {});
  EXPECT_TRUE(Call("PADL", {Str("a"), Int(2000000000)}, result));
  EXPECT_EQ(exec.LastError, erOutOfMemory);
  SetEngineStringLimit(limit);
  EXPECT_EQ(Text(result), "");
}

TEST_F(RoutinesTest, FloatingPointFaultsAreReported) {
  Cell* real = New(Type(tcExtended));
  Cell* integer = Int(0);
  struct Case {
    const char* name;
    long double argument;
    Cell* result;
  };
  // 1e19 is beyond the int64 range for ROUND, -1e30 and 1e300 likewise for TRUNC and INT, and -1
  // has no real square root.
  const Case cases[] = {
      {"SQRT", -1, real},
      {"ROUND", 1e19L, integer},
      {"TRUNC", -1e30L, integer},
      {"INT", 1e300L, integer},
  };
  for (const Case& c : cases) {
    Cell* e = New(Type(tcExtended));
    SetReal(e, c.argument);
    exec.RaiseError(kNone, kNone, ErNoError, {});
    EXPECT_TRUE(Call(c.name, {e}, c.result));
    EXPECT_EQ(exec.LastError, erCustomError) << c.name;
    EXPECT_EQ(exec.LastErrorParam, "Floating Point Exception");
  }
  exec.RaiseError(kNone, kNone, ErNoError, {});
  // An overflowing number in STRTOFLOAT is reported as a floating point fault rather than
  // returning 0.
  EXPECT_TRUE(Call("STRTOFLOAT", {Str("1e9999")}, real));
  EXPECT_EQ(exec.LastErrorParam, "Floating Point Exception");
}

class ArrayRoutinesTest : public RoutinesTest {
 protected:
  // The array type refers to its S32 element type by table index, so both must be in the same
  // table.
  void SetUp() override {
    element_ = Type(tcS32);
    arrayType_ = Type(tcArray, IndexOf(element_));
  }
  // Builds an array through SETARRAYLENGTH itself and fills element i with 10 + i, so Array(3)
  // holds 10, 11, 12.
  Cell* Array(std::uint32_t count) {
    Cell* array = New(arrayType_);
    EXPECT_TRUE(Call("SETARRAYLENGTH", {array, Int(static_cast<std::int32_t>(count))}));
    for (std::uint32_t i = 0; i < count; ++i)
      ElementAt(array, i)->Data.S32 = static_cast<std::int32_t>(10 + i);
    return array;
  }

  RuntimeType* element_ = nullptr;
  RuntimeType* arrayType_ = nullptr;
};

TEST_F(ArrayRoutinesTest, SetArrayLengthShrinksGrowsAndEmpties) {
  Cell* array = Array(3);
  // Snapshot taken after Array(3); shrinking to 1 frees two element cells while the Int(1)
  // argument adds one cell.
  const std::size_t cellsWithThree = exec.MemoryManager.CellsInUse();
  ASSERT_TRUE(Call("SETARRAYLENGTH", {array, Int(1)}));
  EXPECT_EQ(ArrayLength(array), 1u);
  EXPECT_EQ(ElementAt(array, 0)->Data.S32, 10);
  EXPECT_EQ(exec.MemoryManager.CellsInUse(), cellsWithThree - 2 + 1)
      << "two elements released, one Int added";

  // Growing keeps the surviving element and gives each new one the value 0 and the element type.
  ASSERT_TRUE(Call("SETARRAYLENGTH", {array, Int(4)}));
  EXPECT_EQ(ArrayLength(array), 4u);
  EXPECT_EQ(ElementAt(array, 0)->Data.S32, 10);
  EXPECT_EQ(ElementAt(array, 3)->Data.S32, 0);
  EXPECT_EQ(ElementAt(array, 3)->Type, element_);

  // A negative or zero length both leave the array with no element block.
  ASSERT_TRUE(Call("SETARRAYLENGTH", {array, Int(-2)}));
  EXPECT_EQ(array->Data.Elements, nullptr);
  ASSERT_TRUE(Call("SETARRAYLENGTH", {array, Int(0)}));
  EXPECT_EQ(array->Data.Elements, nullptr);
}

TEST_F(ArrayRoutinesTest, GrowingPastTheCellLimitLeavesTheArrayAsItWas) {
  Cell* array = Array(2);
  // Only five more cells are allowed, far fewer than growing from 2 to 50 needs, so the call
  // reports out of memory, the limit is set back to 0, and both old elements are still there.
  exec.MemoryManager.SetCellLimit(exec.MemoryManager.CellsInUse() + 5);
  EXPECT_TRUE(Call("SETARRAYLENGTH", {array, Int(50)}));
  EXPECT_EQ(exec.LastError, erOutOfMemory);
  exec.MemoryManager.SetCellLimit(0);
  EXPECT_EQ(ArrayLength(array), 2u);
  EXPECT_EQ(ElementAt(array, 1)->Data.S32, 11);
}

TEST_F(ArrayRoutinesTest, ArraysInsideVariantsAndWrongArguments) {
  Cell* variant = New(Type(tcVariant));
  Cell* length = Int(-1);
  // A variant with no content fails both array routines; once ResetValue gives it an array, both
  // act on the array inside it, and a plain integer fails.
  EXPECT_FALSE(Call("GETARRAYLENGTH", {variant}, length)) << "Null content";
  EXPECT_FALSE(Call("SETARRAYLENGTH", {variant, Int(1)}));
  ASSERT_TRUE(ResetValue(exec.MemoryManager, variant->Data.Content, arrayType_));
  ASSERT_TRUE(Call("SETARRAYLENGTH", {variant, Int(2)}));
  ASSERT_TRUE(Call("GETARRAYLENGTH", {variant}, length));
  EXPECT_EQ(length->Data.S32, 2);
  EXPECT_FALSE(Call("GETARRAYLENGTH", {Int(3)}, length));
}

TEST_F(ArrayRoutinesTest, VarGetTypeAndNull) {
  Cell* variant = New(Type(tcVariant));
  Cell* type = New(Type(tcU8));
  ASSERT_TRUE(Call("VARGETTYPE", {variant}, type));
  EXPECT_EQ(type->Data.U8, 0);
  // Pairs each content base type with the ordinal VarGetType reports; a pointer reads 0, the same
  // as an empty variant.
  const std::pair<std::uint8_t, int> kinds[] = {{tcS32, 3},    {tcU8, 8},     {tcS64, 2},
                                                {tcString, 1}, {tcPChar, 1},  {tcExtended, 11},
                                                {tcArray, 13}, {tcPointer, 0}};
  for (auto [base, ordinal] : kinds) {
    ResetValue(exec.MemoryManager, variant->Data.Content, base == tcArray ? arrayType_ : Type(base));
    ASSERT_TRUE(Call("VARGETTYPE", {variant}, type));
    EXPECT_EQ(type->Data.U8, ordinal) << int(base);
  }
  EXPECT_FALSE(Call("VARGETTYPE", {Int(1)}, type)) << "not a variant";

  // NULL clears the variant result so its content has no type, and fails when the result is not a
  // variant.
  ASSERT_TRUE(Call("NULL", {}, variant));
  EXPECT_EQ(variant->Data.Content->Type, nullptr);
  EXPECT_FALSE(Call("NULL", {}, Int(1)));
}

}  // namespace
}  // namespace qova
