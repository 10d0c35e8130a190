/*
 * Checks the growable list of raw pointers. It covers bounds handling, order kept through set and
 * delete, and capacity growth in steps of 32 or by doubling. It also covers the change counter
 * that triggers a recompaction. TypedList<T> is checked for the same add, set, get and iteration,
 * with T* entries.
 */
#include "engine/front/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace qova {
namespace {

// Distinct, never dereferenced addresses to store.
void* Ref(std::uintptr_t n) {
  // Never null (Ref(0) is 16), so a stored entry cannot be confused with the nullptr that GetItem
  // returns out of range.
  return reinterpret_cast<void*>(n * 16 + 16);
}

TEST(PointerListTest, FreshListIsEmptyWithSixteenSlots) {
  PointerList list;
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 16u);
  EXPECT_EQ(list.ChangeCounter(), 0u);
  EXPECT_EQ(list.GetItem(0), nullptr);
}

TEST(PointerListTest, OutOfRangeAccessIsHarmless) {
  PointerList list;
  list.Add(Ref(1));
  EXPECT_EQ(list.GetItem(1), nullptr);  // index == count
  // An index of -1 becomes 4294967295 as uint32, so it is out of range rather than counting back
  // from the end.
  EXPECT_EQ(list.GetItem(static_cast<std::uint32_t>(-1)), nullptr);
  list.SetItem(1, Ref(9));
  list.Delete(1);
  list.Delete(static_cast<std::uint32_t>(-1));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.ChangeCounter(), 1u);  // ignored calls are not changes
  EXPECT_EQ(list.GetItem(0), Ref(1));

  PointerList empty;
  empty.Delete(0);
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.ChangeCounter(), 0u);
}

TEST(PointerListTest, SetAndDeleteKeepOrder) {
  PointerList list;
  for (std::uintptr_t i = 0; i < 5; ++i) list.Add(Ref(i));
  list.SetItem(2, Ref(42));
  list.Delete(0);
  list.Delete(3);  // the last one
  std::vector<void*> seen(list.begin(), list.end());
  EXPECT_EQ(seen, (std::vector<void*>{Ref(1), Ref(42), Ref(3)}));
}

TEST(PointerListTest, GrowsByThirtyTwoAndRecompactsAfter128Changes) {
  struct Step {
    std::uint32_t adds;
    std::uint32_t capacity;
    std::uint32_t changes;
  };
  // Capacities after that many additions to a fresh list.
  const Step steps[] = {
      {16, 16, 16}, {17, 48, 17}, {49, 80, 49}, {128, 144, 128}, {129, 160, 0}, {161, 192, 32},
  };
  // Capacity grows by 32 each time the list is full: 48 at the 17th add, 80 at the 49th, 112 at
  // the 81st and 144 at the 113th. The 129th change recompacts the list to 160 slots and resets
  // the counter. So 161 adds leave 32 changes and one more growth, to 192.
  for (const Step& step : steps) {
    PointerList list;
    for (std::uint32_t i = 0; i < step.adds; ++i) list.Add(Ref(i));
    EXPECT_EQ(list.Capacity(), step.capacity) << step.adds << " additions";
    EXPECT_EQ(list.ChangeCounter(), step.changes) << step.adds << " additions";
    ASSERT_EQ(list.Count(), step.adds);
    for (std::uint32_t i = 0; i < step.adds; ++i) ASSERT_EQ(list.GetItem(i), Ref(i));
  }
}

TEST(PointerListTest, GeometricListDoublesAndKeepsItsSlotsUntilCleared) {
  PointerList list;
  // Switches the list from steps of 32 to doubling, so 1000 entries fit in 1024 slots.
  list.GrowGeometrically();
  for (std::uint32_t i = 0; i < 1000; ++i) list.Add(Ref(i));
  EXPECT_EQ(list.Capacity(), 1024u);
  // Popping and pushing at depth, as calls and returns do, never copies the slots again.
  for (int round = 0; round < 300; ++round) {
    list.Delete(list.Count() - 1);
    list.Add(Ref(7));
  }
  // Deleting down to 100 entries keeps all 1024 slots. Only Clear brings the capacity back to 64.
  for (std::uint32_t i = 0; i < 900; ++i) list.Delete(list.Count() - 1);
  EXPECT_EQ(list.Capacity(), 1024u);
  EXPECT_EQ(list.GetItem(99), Ref(99));
  list.Clear();
  EXPECT_EQ(list.Capacity(), 64u);
}

TEST(PointerListTest, ShrunkListIsTrimmedAfter129Changes) {
  PointerList list;
  for (std::uint32_t i = 0; i < 129; ++i) list.Add(Ref(i));
  ASSERT_EQ(list.Capacity(), 160u);
  // 128 deletes bring the counter back to the count that the 129 adds had reset, without trimming.
  // The 129th delete is the change that recompacts.
  for (int i = 0; i < 128; ++i) list.Delete(0);
  EXPECT_EQ(list.Capacity(), 160u);
  EXPECT_EQ(list.GetItem(0), Ref(128));
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 64u);  // never below 64 once recompacted
}

TEST(PointerListTest, ClearTrimsToSixtyFourSlots) {
  PointerList list;
  for (std::uint32_t i = 0; i < 10000; ++i) list.Add(Ref(i));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 64u);
  EXPECT_EQ(list.ChangeCounter(), 0u);
  list.Add(Ref(7));
  EXPECT_EQ(list.GetItem(0), Ref(7));
}

TEST(PointerListTest, CopiesAndMovesKeepEntries) {
  PointerList list;
  for (std::uint32_t i = 0; i < 40; ++i) list.Add(Ref(i));
  // The copy has its own slots, so setting its first entry leaves the original unchanged.
  PointerList copy(list);
  copy.SetItem(0, Ref(99));
  EXPECT_EQ(list.GetItem(0), Ref(0));
  EXPECT_EQ(copy.Count(), 40u);
  EXPECT_EQ(copy.GetItem(39), Ref(39));

  PointerList moved(std::move(list));
  EXPECT_EQ(moved.Count(), 40u);
  // A moved-from list is empty and still usable.
  EXPECT_EQ(list.Count(), 0u);  // NOLINT(bugprone-use-after-move)
  list.Add(Ref(5));
  EXPECT_EQ(list.GetItem(0), Ref(5));
}

// Tables that own their entries override Clear; callers holding the base must reach the override.
TEST(PointerListTest, ClearIsOverridable) {
  struct OwningList : PointerList {
    int freed = 0;
    void Clear() override {
      // Counted before the base Clear, which leaves Count at 0.
      freed += static_cast<int>(Count());
      PointerList::Clear();
    }
  };
  OwningList owning;
  owning.Add(Ref(1));
  owning.Add(Ref(2));
  PointerList& base = owning;
  // Reaching OwningList::Clear through a base reference needs Clear to be virtual.
  base.Clear();
  EXPECT_EQ(owning.freed, 2);
  EXPECT_EQ(owning.Count(), 0u);
}

TEST(TypedListTest, StoresTypedPointers) {
  int a = 1, b = 2;
  TypedList<int> list;
  list.Add(&a);
  list.Add(&b);
  list.SetItem(0, &b);
  EXPECT_EQ(list.GetItem(0), &b);
  EXPECT_EQ(list.GetItem(2), nullptr);
  int sum = 0;
  // Iteration yields int*. After SetItem(0, &b) both entries point at b, so the sum is 2 + 2.
  for (int* p : list) sum += *p;
  EXPECT_EQ(sum, 4);
}

}  // namespace
}  // namespace qova
