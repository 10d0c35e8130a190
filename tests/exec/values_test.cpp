#include <gtest/gtest.h>

#include <functional>

#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "tests/exec/cells.h"

namespace qova::test {
namespace {

// Tells how many errors were reported to an executor, to check that a failure deep inside an
// assignment is reported once. It sets the executor running inside a frame with an except block only:
// the first report enters that block, a second one finds nothing left to enter and ends the run.
class ReportCounter {
 public:
  explicit ReportCounter(Executor& exec) : exec_(exec) {
    ExceptionFrame frame;
    frame.ExceptPos = 0;
    exec.ExceptionFrames.push_back(frame);
    exec.Status = esRunning;
  }
  ~ReportCounter() {
    exec_.ExceptionFrames.clear();
    exec_.Status = esEmpty;
  }
  // 2 stands for two or more.
  int Count() const {
    if (exec_.ExceptionFrames.empty()) return 2;
    return exec_.ExceptionFrames.back().ErrorPending ? 1 : 0;
  }

 private:
  Executor& exec_;
};

TEST(MemoryManager, FiftyCellsPerBlockAndEmptyBlocksGoBack) {
  CellAllocator mm;
  std::vector<Cell*> cells;
  for (int i = 0; i < 50; ++i) cells.push_back(mm.AllocCell());
  EXPECT_EQ(mm.BlockCount(), 1u);
  cells.push_back(mm.AllocCell());
  EXPECT_EQ(mm.BlockCount(), 2u);
  // A slot freed in the full block is reused before any new block.
  mm.FreeCell(cells[10]);
  cells[10] = mm.AllocCell();
  EXPECT_EQ(mm.BlockCount(), 2u);
  for (Cell* cell : cells) mm.FreeCell(cell);
  EXPECT_EQ(mm.BlockCount(), 0u);
  EXPECT_EQ(mm.CellsInUse(), 0u);
}

TEST(MemoryManager, CellLimitMakesAllocationFail) {
  CellAllocator mm;
  mm.SetCellLimit(2);
  Cell* a = mm.AllocCell();
  Cell* b = mm.AllocCell();
  EXPECT_EQ(mm.AllocCell(), nullptr);
  mm.FreeCell(a);
  mm.FreeCell(b);
}

// The budget pays a block for every 50 cells in use, whichever blocks hold them: blocks kept by cells
// freed out of order, or by the fast path's cache, cost nothing more.
TEST(MemoryManager, BudgetIsChargedByTheCountOfCellsNotByTheBlocksHeld) {
  CellAllocator mm;
  std::vector<Cell*> cells{mm.AllocCell()};
  const std::size_t block = mm.Budget.Used();
  ASSERT_GT(block, 0u);
  mm.Budget.SetLimit(2 * block);
  while (cells.size() < 100) cells.push_back(mm.AllocCell());
  EXPECT_EQ(mm.Budget.Used(), 2 * block);
  EXPECT_EQ(mm.AllocCell(), nullptr);
  EXPECT_TRUE(mm.AtCellLimit());
  // One cell left in each block: both stay, charged as one.
  for (std::size_t i = 1; i < cells.size(); ++i) {
    if (i != 50) mm.FreeCell(cells[i]);
  }
  EXPECT_EQ(mm.BlockCount(), 2u);
  EXPECT_EQ(mm.Budget.Used(), block);
  // Cells given to the cache count as free as well.
  std::vector<Cell*> more;
  while (more.size() < 60) more.push_back(mm.AllocCellCached());
  EXPECT_EQ(mm.Budget.Used(), 2 * block);
  for (Cell* cell : more) mm.FreeCellCached(cell);
  EXPECT_EQ(mm.Budget.Used(), block);
  mm.FreeCell(cells[0]);
  mm.FreeCell(cells[50]);
  EXPECT_EQ(mm.Budget.Used(), 0u);
}

// Cells given back a few at once are charged as when given back one after the other, wherever the group
// falls against a block's worth of cells (the charge comes back as the count passes a block boundary).
template <std::uint32_t kCount>
void ExpectGroupsChargedAsSingles() {
  for (std::size_t held = kCount; held <= 103; ++held) {
    CellAllocator groups, singles;
    std::vector<Cell*> a, b;
    for (std::size_t i = 0; i < held; ++i) {
      a.push_back(groups.AllocCellCached());
      b.push_back(singles.AllocCellCached());
    }
    while (a.size() >= kCount) {
      Cell* group[kCount];
      for (std::uint32_t i = 0; i < kCount; ++i) group[i] = a[a.size() - kCount + i];
      a.resize(a.size() - kCount);
      if constexpr (kCount == 2) {
        groups.FreeCellsCached(group[0], group[1]);
      } else {
        groups.FreeCellsCached(group[0], group[1], group[2]);
      }
      for (std::uint32_t i = 0; i < kCount; ++i) singles.FreeCellCached(b[b.size() - kCount + i]);
      b.resize(b.size() - kCount);
      ASSERT_EQ(groups.Budget.Used(), singles.Budget.Used()) << held << " held, " << a.size() << " left";
      ASSERT_EQ(groups.CellsInUse(), singles.CellsInUse());
      ASSERT_EQ(groups.AtCellLimit(), singles.AtCellLimit());
    }
    for (Cell* cell : a) groups.FreeCellCached(cell);
    for (Cell* cell : b) singles.FreeCellCached(cell);
    EXPECT_EQ(groups.Budget.Used(), 0u) << held;
  }
}

TEST(MemoryManager, CellsGivenBackTogetherAreChargedAsSingles) {
  ExpectGroupsChargedAsSingles<2>();
  ExpectGroupsChargedAsSingles<3>();
}

TEST(MemoryBudget, FitsUpToTheLimitAndNothingOnceALowerLimitIsPassed) {
  MemoryBudget budget;
  EXPECT_TRUE(budget.Fits(SIZE_MAX));  // no limit
  budget.SetLimit(100);
  EXPECT_TRUE(budget.Charge(60));
  EXPECT_TRUE(budget.Fits(40));
  EXPECT_FALSE(budget.Fits(41));
  EXPECT_FALSE(budget.Charge(41));
  EXPECT_EQ(budget.Used(), 60u);
  // A limit lowered below what is held leaves room for nothing, not even nothing, until enough comes back.
  budget.SetLimit(50);
  EXPECT_FALSE(budget.Fits(1));
  EXPECT_FALSE(budget.Fits(0));
  budget.Refund(20);
  EXPECT_TRUE(budget.Fits(10));
  EXPECT_FALSE(budget.Fits(11));
  budget.Refund(1000);
  EXPECT_EQ(budget.Used(), 0u);
  budget.SetLimit(0);
  EXPECT_TRUE(budget.Charge(SIZE_MAX));
}

TEST(Values, FreshValuesAndExtraReferences) {
  Executor exec;
  Cells c(exec);
  Cell* v = c.Variant();
  bool ok = true;
  EXPECT_EQ(ReadInt32(v, ok), 0);
  EXPECT_TRUE(ReadString(v, ok).Empty());
  EXPECT_TRUE(ok);

  Cell* s = exec.CreateValue(c.Type(tcString));
  s->ExtraRefs = 2;
  exec.ReleaseValue(s);
  EXPECT_EQ(s->ExtraRefs, 1u);  // still alive
  exec.ReleaseValue(s);
  exec.ReleaseValue(s);
  EXPECT_EQ(exec.MemoryManager.CellsInUse(), 1u + 1u);  // only the variant and its content remain
}

TEST(Values, ReadersConvertOrFail) {
  Executor exec;
  Cells c(exec);
  bool ok = true;
  EXPECT_EQ(ReadInt32(c.Int(tcS8, -2), ok), -2);
  EXPECT_EQ(ReadInt64(c.Int(tcU32, 0xFFFFFFFF), ok), 0xFFFFFFFFll);
  EXPECT_EQ(ReadInt64(c.Int(tcS32, -1), ok), -1);
  EXPECT_EQ(ReadInt32(c.Int(tcS64, 0x100000005ll), ok), 5);
  EXPECT_EQ(ReadInt32(c.Str("A"), ok), 65);
  EXPECT_EQ(ReadString(c.Int(tcU8, 66), ok).View(), "B");
  EXPECT_TRUE(ok);
  for (auto read : std::vector<std::function<void(bool&)>>{
           [&](bool& f) { ReadInt32(c.Str("AB"), f); },
           [&](bool& f) { ReadInt32(c.Str("A", tcPChar), f); },
           [&](bool& f) { ReadInt32(c.Real(tcDouble, 1), f); },
           [&](bool& f) { ReadReal(c.Int(tcS64, 1), f); },
           [&](bool& f) { ReadString(c.Int(tcU16, 65), f); },
           [&](bool& f) { ReadReal(c.Str("1"), f); },
       }) {
    bool flag = true;
    read(flag);
    EXPECT_FALSE(flag);
  }
}

// dest base, source builder, expected success, expected value of the destination as text.
struct AssignCase {
  const char* name;
  std::uint8_t dest;
  std::function<Cell*(Cells&)> source;
  bool ok;
  std::string expect;
};

std::string Show(Cell* v) {
  bool ok = true;
  switch (v->Base()) {
    case tcSingle: case tcDouble: case tcExtended: return std::to_string(static_cast<double>(GetReal(v)));
    case tcString: case tcPChar: return ReadString(v, ok).Str();
    case tcVariant: return v->Data.Content->Type ? "V:" + Show(v->Data.Content) : "Null";
    case tcArray: case tcRecord: {
      std::string out = "[";
      for (std::uint32_t i = 0; i < ElementCount(v); ++i) out += (i ? "," : "") + Show(ElementAt(v, i));
      return out + "]";
    }
    default: return std::to_string(ReadInt64(v, ok));
  }
}

TEST(Values, AssignValueConvertsByDestinationType) {
  const AssignCase cases[] = {
      {"char to byte", tcU8, [](Cells& c) { return c.Str("A"); }, true, "65"},
      {"two chars to byte", tcU8, [](Cells& c) { return c.Str("AB"); }, false, "0"},
      {"truncated to byte", tcU8, [](Cells& c) { return c.Int(tcS32, 300); }, true, "44"},
      {"minus one to shortint", tcS8, [](Cells& c) { return c.Int(tcS32, -1); }, true, "-1"},
      {"int64 to longint keeps low bits", tcS32, [](Cells& c) { return c.Int(tcS64, 0x1FFFFFFFEll); }, true, "-2"},
      {"int64 to double fails", tcDouble, [](Cells& c) { return c.Int(tcS64, 1); }, false, "0.000000"},
      {"longword to int64 zero-extends", tcS64, [](Cells& c) { return c.Int(tcU32, 0xFFFFFFFF); }, true, "4294967295"},
      {"single to extended", tcExtended, [](Cells& c) { return c.Real(tcSingle, 1.5); }, true, "1.500000"},
      {"integer to single", tcSingle, [](Cells& c) { return c.Int(tcS16, -3); }, true, "-3.000000"},
      {"byte to string", tcString, [](Cells& c) { return c.Int(tcU8, 65); }, true, "A"},
      {"longint to string fails", tcString, [](Cells& c) { return c.Int(tcS32, 65); }, false, ""},
      {"string to pchar", tcPChar, [](Cells& c) { return c.Str("xyz"); }, true, "xyz"},
      {"variant content to integer", tcS32, [](Cells& c) { return c.Variant(c.Int(tcS16, -5)); }, true, "-5"},
      {"Null variant to string", tcString, [](Cells& c) { return c.Variant(); }, true, ""},
      {"integer into variant", tcVariant, [](Cells& c) { return c.Int(tcS32, 7); }, true, "V:7"},
      {"Null into variant", tcVariant, [](Cells& c) { return c.Variant(); }, true, "Null"},
      {"variant into variant", tcVariant, [](Cells& c) { return c.Variant(c.Str("s")); }, true, "V:s"},
      {"array copied", tcArray, [](Cells& c) { return c.Array({c.Int(tcU8, 1), c.Str("two")}); }, true, "[1,two]"},
      {"array from variant", tcArray, [](Cells& c) { return c.Variant(c.Array({c.Int(tcS32, 3)})); }, true, "[3]"},
      {"record from variant fails", tcRecord,
       [](Cells& c) { return c.Variant(c.Record({c.Int(tcS32, 3)})); }, false, "[]"},
      {"integer to array fails", tcArray, [](Cells& c) { return c.Int(tcS32, 3); }, false, "[]"},
      {"into a pointer fails", tcPointer, [](Cells& c) { return c.Int(tcS32, 3); }, false, "0"},
  };
  for (const AssignCase& k : cases) {
    SCOPED_TRACE(k.name);
    Executor exec;
    ReportCounter reports(exec);
    Cells c(exec);
    Cell* dest = c.New(k.dest);
    EXPECT_EQ(AssignValue(exec, dest, k.source(c)), k.ok);
    EXPECT_EQ(Show(dest), k.expect);
    EXPECT_EQ(reports.Count(), k.ok ? 0 : 1);
    if (!k.ok) {
      EXPECT_EQ(exec.LastError, ErTypeMismatch);
    }
  }
}

TEST(Values, NestedFailureIsReportedOnceAndLeavesTheDestination) {
  Executor exec;
  ReportCounter reports(exec);
  Cells c(exec);
  Cell* dest = c.Array({c.Int(tcS32, 9)});
  // The second element cannot become a copy of itself: a string "ab" into a byte... built directly.
  Cell* source = c.Array({c.Int(tcS32, 1), c.Int(tcU8, 0)});
  ElementAt(source, 1)->SetType(c.Type(tcPointer));  // a pointer element: assigning into one fails
  EXPECT_FALSE(AssignValue(exec, dest, source));
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_EQ(Show(dest), "[9]");
  ElementAt(source, 1)->SetType(c.Type(tcU8));
}

TEST(Values, CopyOntoItselfOrFromInsideItselfIsSafe) {
  Executor exec;
  Cells c(exec);
  Cell* a = c.Array({c.Int(tcS32, 1), c.Str("x")});
  EXPECT_TRUE(AssignValue(exec, a, a));
  EXPECT_EQ(Show(a), "[1,x]");
  // An array receiving one of its own elements (an inner array) must read that element before it goes.
  Cell* outer = c.Array({c.Array({c.Int(tcU8, 5), c.Int(tcU8, 6)}), c.Int(tcU8, 7)});
  EXPECT_TRUE(AssignValue(exec, outer, ElementAt(outer, 0)));
  EXPECT_EQ(Show(outer), "[5,6]");
  // A variant receiving an element of the array it holds.
  Cell* v = c.Variant(c.Array({c.Str("in")}));
  EXPECT_TRUE(AssignValue(exec, v, ElementAt(v->Data.Content, 0)));
  EXPECT_EQ(Show(v), "V:in");
}

int g_released = 0;
int g_copied = 0;
bool CountingResource(std::uint8_t mode, Cell* source, Cell* dest) {
  if (mode == kResourceRelease) {
    ++g_released;
    return true;
  }
  ++g_copied;
  dest->Data.Resource = source->Data.Resource;
  return source->Data.Resource.Data1 != 0;  // data 0 refuses to be copied
}

TEST(Values, ResourcePointersCallTheirHandler) {
  g_released = g_copied = 0;
  {
    Executor exec;
    ReportCounter reports(exec);
    Cells c(exec);
    Cell* a = c.New(tcResourcePointer);
    a->Data.Resource = {1, 2, &CountingResource};
    Cell* b = c.New(tcResourcePointer);
    EXPECT_TRUE(AssignValue(exec, b, a));
    EXPECT_EQ(g_copied, 1);
    EXPECT_EQ(b->Data.Resource.Data2, 2u);
    a->Data.Resource.Data1 = 0;
    EXPECT_FALSE(AssignValue(exec, b, a));
    EXPECT_EQ(reports.Count(), 0);  // a refused copy reports nothing
    // A source without handler empties the destination, giving its resource back first.
    Cell* plain = c.New(tcResourcePointer);
    EXPECT_TRUE(AssignValue(exec, b, plain));
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(b->Data.Resource.Handler, nullptr);
    EXPECT_FALSE(AssignValue(exec, b, c.Int(tcS32, 1)));
  }
  EXPECT_EQ(g_released, 2);  // `a` released with the cells
}

TEST(Values, ReferenceCyclesAreFreedWhenTheExecutorEmpties) {
  // A pointer field inside a record aimed at that record: the cells keep each other alive. Unload
  // still gives back their strings (the leak checker of the sanitizer build watches this).
  Executor exec;
  Cells c(exec);
  Cell* pointer = exec.CreateValue(c.Type(tcPointer));
  Cell* record = exec.CreateValue(c.Type(tcRecord));
  Cell* text = exec.CreateValue(c.Type(tcString));
  EngineStringSet(&text->Data.Str, "kept alive by a cycle");
  ElementBlock* block = ElementBlock::Allocate(2);
  block->Items()[0] = pointer;
  block->Items()[1] = text;
  ElementBlock::Free(record->Data.Elements);  // the empty block of a record type without fields
  record->Data.Elements = block;
  pointer->Data.Target = record;
  ++record->ExtraRefs;
  exec.ReleaseValue(record);  // the owner lets go; the cycle remains
  EXPECT_GT(exec.MemoryManager.CellsInUse(), 0u);
  exec.Unload();
  EXPECT_EQ(exec.MemoryManager.CellsInUse(), 0u);
}

TEST(StackAccess, ReadAndWriteByType) {
  Executor exec;
  Cells c(exec);
  CellList stack;
  stack.Add(c.Str("Z"));
  stack.Add(c.Int(tcS16, -2));
  stack.Add(c.Real(tcSingle, 0));
  stack.Add(c.Int(tcS32, 0));
  EXPECT_EQ(GetStackInt(stack, 0), 90);
  EXPECT_EQ(GetStackInt(stack, 1), -2);
  EXPECT_EQ(GetStackInt(stack, 9), 0);
  std::string out = "unchanged";
  GetStackString(stack, 1, out);
  EXPECT_EQ(out, "unchanged");
  GetStackString(stack, 9, out);
  EXPECT_EQ(out, "");
  SetStackInt(stack, 0, 0x141);  // a string becomes the character of the low byte
  GetStackString(stack, 0, out);
  EXPECT_EQ(out, "A");
  SetStackInt(stack, 1, 0x12345);
  EXPECT_EQ(GetStackInt(stack, 1), 0x2345);
  SetStackReal(stack, 2, 0.1L);
  EXPECT_EQ(GetStackReal(stack, 2), static_cast<long double>(0.1f));
  SetStackString(stack, 3, "ignored");
  SetStackInt(stack, 9, 1);  // missing entries are left alone
  EXPECT_EQ(GetStackInt(stack, 3), 0);
}

}  // namespace
}  // namespace qova::test
