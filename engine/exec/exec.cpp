#include "engine/exec/exec.h"

#include "engine/exec/module_image.h"
#include "engine/front/names.h"

namespace qova {

Executor::Executor() {
  MemoryManager.SetCellLimit(kDefaultCellLimit);
  SetMemoryBudget(kDefaultMemoryBudget);
  ValueStack.GrowGeometrically();
  // Filled once per load and emptied once per unload, from the end: without a trim after every
  // change, emptying it is a count going down.
  GlobalTable.GrowGeometrically();
}

Executor::~Executor() {
  Executor::Unload();
}

bool Executor::ResolveImport(std::string_view /*name*/, RuntimeProc& proc) {
  return Procs.Bind(*this, proc);
}

void Executor::ReleaseStackTo(std::uint32_t height) {
  while (ValueStack.Count() > height) {
    const std::uint32_t top = ValueStack.Count() - 1;
    Cell* cell = ValueStack.GetItem(top);
    ValueStack.Delete(top);
    // A frame leaves the stack here only (a return, an unwinding, a stop); a module that pushed a frame
    // cell twice cannot make the count wrap.
    if (cell && cell->Type == ReturnAddressType() && CallDepth > 0) --CallDepth;
    ReleaseValue(cell);
  }
}

namespace {

// Empties a table. One that has no more slots than a trim leaves drops its entries from the end
// instead of trading its slots for new ones: every run empties its tables twice, when loading into a
// fresh executor and when the executor goes.
void EmptyTable(PointerList& table) {
  if (table.Capacity() > 64) {
    table.Clear();
    return;
  }
  while (table.Count() != 0) table.DeleteLast();
}

}  // namespace

void Executor::Unload() {
  ExceptionFrames.clear();
  while (!Resources.empty()) {
    OwnedResource resource = Resources.back();
    Resources.pop_back();
    if (resource.Handler) resource.Handler(*this, resource.Data);
  }
  ExportedVars.clear();
  ReleaseStackTo(0);
  ProcTable.clear();
  ownProcs_.clear();
  for (Cell* global : GlobalTable) ReleaseValue(global);
  EmptyTable(GlobalTable);
  EmptyTable(ValueStack);
  // Cells still alive now are held only by reference cycles (a pointer inside a record aimed at that
  // record); their strings, blocks and resources are given back with them. This runs before the types
  // go, as discarding a cell looks at its type.
  MemoryManager.FreeAll(&DiscardContents);
  TypeTable.clear();
  image_.reset();
  Status = esEmpty;
}

void Executor::ResetGlobals() {
  if (Status != esLoaded) return;
  for (std::uint32_t i = 0; i < GlobalTable.Count(); ++i) {
    Cell* old = GlobalTable.GetItem(i);
    Cell* fresh = CreateValue(old->Type);
    if (!fresh) continue;  // out of cells: the old value stays rather than leaving a hole
    GlobalTable.SetItem(i, fresh);
    ReleaseValue(old);
  }
}

void Executor::Stop() {
  if (Status == esRunning) {
    Status = esLoaded;
  } else if (Status == esPaused) {
    ReleaseStackTo(0);
    Status = esLoaded;
  }
}

void Executor::Pause() {
  if (Status == esRunning) Status = esPaused;
}

void Executor::DoStep() {
  if (OnStep) OnStep(*this);
}

void Executor::AddResource(ResourceFreeProc handler, void* data) { Resources.push_back({handler, data}); }

void* Executor::FindResource(ResourceFreeProc handler, std::int32_t& index) const {
  const auto count = static_cast<std::int64_t>(Resources.size());
  for (std::int64_t i = std::min<std::int64_t>(index, count - 1); i >= 0; --i) {
    if (Resources[i].Handler == handler) {
      index = static_cast<std::int32_t>(i - 1);
      return Resources[i].Data;
    }
  }
  index = -1;
  return nullptr;
}

std::uint32_t Executor::ProcIndex(const RuntimeProc* proc) const {
  if (!proc) return kNone;
  for (std::size_t i = 0; i < ProcTable.size(); ++i) {
    if (ProcTable[i].get() == proc) return static_cast<std::uint32_t>(i);
  }
  return kNone;
}

}  // namespace qova
