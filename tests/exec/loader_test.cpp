/*
 * Tests how an executor loads compiled modules: the faults in the header and in the type,
 * procedure and variable tables, and the error each one reports. It also covers how imports bind
 * to registered procedures and special resolvers, including those of a shared base registry, and
 * how resources and cleanups are released. It checks that a prebuilt module image loads, binds and
 * fails exactly as the bytes it was built from. Malformed modules are written by hand with Header
 * and PutU32, well-formed ones with ModuleBuilder. Each case is judged by LoadModule's or
 * LoadImage's result, LastError, Status and the bound procedure records.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/exec/module_image.h"
#include "tests/exec/exec_fixture.h"

namespace qova::test {
namespace {

// Adds nothing to the fixture; the tests use its executor exec, its builder m and its Load helper
// as they stand.
class Loader : public ExecFixture {};

// Writes a 28-byte header: the four magic bytes, then five little-endian words and a trailing zero
// word, the same layout ModuleBuilder::Build emits. With zero counts it is a complete module.
std::string Header(std::uint32_t version, std::uint32_t types, std::uint32_t procs, std::uint32_t vars,
                   std::uint32_t main) {
  std::string out = "QOVA";
  for (std::uint32_t v : {version, types, procs, vars, main, 0u}) PutU32(out, v);
  return out;
}

// With no main procedure the module still reaches esLoaded, but Run returns false and leaves the
// status as it was.
TEST_F(Loader, EmptyModuleLoadsButDoesNotRun) {
  ASSERT_TRUE(exec.LoadModule(Header(17, 0, 0, 0, kNoMainProc)));
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_FALSE(exec.Run());
  EXPECT_EQ(exec.Status, esLoaded);
}

TEST_F(Loader, HeaderFaults) {
  // Cutting the 28-byte header to 27 bytes, or changing the magic, is reported as an invalid
  // header rather than as an early end. Versions 11 and 18 are refused while 12 and 17 load. A
  // main index of 0 fails because the module holds no procedures. A count of one type with no type
  // bytes behind it runs out of input.
  const std::pair<std::string, std::uint8_t> cases[] = {
      {Header(17, 0, 0, 0, kNoMainProc).substr(0, 27), erInvalidHeader},
      {"QOVB" + Header(17, 0, 0, 0, kNoMainProc).substr(4), erInvalidHeader},
      {Header(11, 0, 0, 0, kNoMainProc), erInvalidHeader},
      {Header(18, 0, 0, 0, kNoMainProc), erInvalidHeader},
      {Header(12, 0, 0, 0, kNoMainProc), ErNoError},
      {Header(17, 0, 0, 0, 0), erNoMainProc},
      {Header(17, 1, 0, 0, kNoMainProc), erUnexpectedEof},
  };
  for (const auto& [module, error] : cases) {
    SCOPED_TRACE(static_cast<int>(error));
    // The same executor is reused across cases, so each load must succeed or fail on its own
    // bytes, whatever the previous case left behind.
    EXPECT_EQ(exec.LoadModule(module), error == ErNoError);
    // A successful load leaves the record of an earlier failure alone.
    if (error) {
      EXPECT_EQ(exec.LastError, error);
    }
    EXPECT_EQ(exec.Status, error == ErNoError ? esLoaded : esEmpty);
    if (error) {
      // Header faults lie outside any procedure, so the failing procedure stays kNone and the
      // position 0.
      EXPECT_EQ(exec.LastErrorProc, kNone);
      EXPECT_EQ(exec.LastErrorPos, 0u);
    }
  }
}

TEST_F(Loader, TypeTableFaults) {
  auto typeEntry = [](std::uint8_t kind, std::vector<std::uint32_t> words) {
    std::string e(1, static_cast<char>(kind));
    for (std::uint32_t w : words) PutU32(e, w);
    return e;
  };
  // Kinds 0 and 18 are refused as types. A record of five fields that gives only one runs out of
  // input. A record that names itself as its second field is refused as a type. Export names are
  // read as a length word followed by that many bytes, so a length of 3 with two bytes left runs
  // out, while a length of 2 loads.
  const std::pair<std::vector<std::string>, std::uint8_t> cases[] = {
      {{typeEntry(0, {})}, erInvalidType},
      {{typeEntry(18, {})}, erInvalidType},
      {{typeEntry(tcArray, {0})}, ErTypeMismatch},  // its own index: only earlier types may be used
      {{typeEntry(tcS32, {}), typeEntry(tcArray, {0})}, ErNoError},
      {{typeEntry(tcRecord, {0})}, erUnexpectedEof},
      {{typeEntry(tcS32, {}), typeEntry(tcRecord, {2, 0, 1})}, erInvalidType},
      {{typeEntry(tcRecord, {5, 0})}, erUnexpectedEof},
      {{typeEntry(tcS32 | kTypeHasExportName, {0x40000001})}, erInvalidType},
      {{typeEntry(tcS32 | kTypeHasExportName, {3}) + "AB"}, erUnexpectedEof},
      {{typeEntry(tcS32 | kTypeHasExportName, {2}) + "AB"}, ErNoError},
  };
  for (const auto& [types, error] : cases) {
    SCOPED_TRACE(static_cast<int>(error));
    // A fresh builder per case writes a header with the right type count around the raw entries,
    // so only the entries themselves differ between cases.
    ModuleBuilder b;
    for (const std::string& t : types) b.RawType(t);
    EXPECT_EQ(exec.LoadModule(b.Build()), error == ErNoError);
    if (error) {
      EXPECT_EQ(exec.LastError, error);
    }
  }
}

// Records nest by type index, and a global of the outer record becomes one flat list of cells,
// depth first. Here that is inner's three fields, with a expanded to two, and then outer's own u8:
// five cells.
TEST_F(Loader, NestedRecordsAreFlattenedInDeclarationOrder) {
  auto u8 = m.Type(tcU8), s32 = m.Type(tcS32), str = m.Type(tcString);
  auto a = m.Record({u8, u8});
  auto inner = m.Record({s32, a, str});  // p, q.x, q.y, r
  auto outer = m.Record({inner, u8});
  auto g = m.Var(outer);
  ASSERT_TRUE(Load());
  Cell* value = exec.GlobalTable.GetItem(g);
  ASSERT_EQ(ElementCount(value), 5u);
  const std::uint8_t bases[] = {tcS32, tcU8, tcU8, tcString, tcU8};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(ElementAt(value, i)->Base(), bases[i]);
}

TEST_F(Loader, ProcedureAndVariableTableFaults) {
  {
    ModuleBuilder b;
    // With no type table at all, variable type index 0 points past the end and is refused.
    b.Var(0);  // no type 0
    EXPECT_FALSE(exec.LoadModule(b.Build()));
    EXPECT_EQ(exec.LastError, erInvalidType);
  }
  auto script = [](std::uint8_t flags, std::int32_t offset, std::int32_t length, std::string rest = "") {
    std::string e(1, static_cast<char>(flags));
    PutU32(e, static_cast<std::uint32_t>(offset));
    PutU32(e, static_cast<std::uint32_t>(length));
    return e + rest;
  };
  // A length word for the name that follows the entry, far larger than the bytes left in the
  // module.
  std::string longName;
  PutU32(longName, 0x40000001);
  // Each module is the 28-byte header plus one 9-byte entry, so it is 37 bytes long. An offset of
  // 37 with length 0 is still refused as an end of input, as are a negative offset or length.
  // Offset 0 with length 28 covers only the header, yet loads, since the range lies inside the
  // module.
  const std::pair<std::string, std::uint8_t> cases[] = {
      {script(0, 37, 0), erUnexpectedEof},  // code offset at the module's end (28 + 9 bytes)
      {script(0, -1, 0), erUnexpectedEof},
      {script(0, 0, -1), erUnexpectedEof},
      {script(0, 0, 28), ErNoError},  // any range inside the module is taken
      {script(2, 0, 4, longName), erUnexpectedEof},
  };
  for (const auto& [entry, error] : cases) {
    SCOPED_TRACE(static_cast<int>(error));
    std::string module = Header(17, 0, 1, 0, kNoMainProc) + entry;
    EXPECT_EQ(exec.LoadModule(module), error == ErNoError);
    if (error) {
      EXPECT_EQ(exec.LastError, error);
    }
  }
}

bool Handler1(Executor&, RuntimeProc&, CellList&, CellList&) { return true; }
bool Handler2(Executor&, RuntimeProc&, CellList&, CellList&) { return true; }

TEST_F(Loader, ImportsBindByExactName) {
  // Registering a name a second time returns nullptr and keeps the first handler and its two extra
  // words.
  EXPECT_NE(exec.Procs.RegisterProc("MES", &Handler1, 7, 8), nullptr);
  EXPECT_EQ(exec.Procs.RegisterProc("MES", &Handler2), nullptr);
  auto mes = m.Import("MES");
  ASSERT_TRUE(Load());
  EXPECT_EQ(exec.ProcByIndex(mes)->Handler, &Handler1);
  EXPECT_EQ(exec.ProcByIndex(mes)->Ext1, 7u);
  EXPECT_EQ(exec.ProcByIndex(mes)->Ext2, 8u);

  // Binding compares names exactly, so the lower-case import fails, and the failed load leaves the
  // executor empty.
  ModuleBuilder lower;
  lower.Import("mes");
  EXPECT_FALSE(exec.LoadModule(lower.Build()));
  EXPECT_EQ(ErrorText(), "Cannot Import mes");
  EXPECT_EQ(exec.Status, esEmpty);
}

std::vector<std::string> g_asked;
// Records each question and accepts the import by giving it Handler1. SpecialNo records and
// declines.
bool SpecialYes(Executor&, RuntimeProc& proc, std::uintptr_t data) {
  g_asked.push_back("yes" + std::to_string(data));
  proc.Handler = &Handler1;
  return true;
}
bool SpecialNo(Executor&, RuntimeProc&, std::uintptr_t data) {
  g_asked.push_back("no" + std::to_string(data));
  return false;
}

// Resolvers are asked newest first, and only those whose prefix begins the import's data; the
// empty prefix matches every import. "other" is never asked. Asking stops at the first resolver
// that accepts, so resolver 3 is never reached.
TEST_F(Loader, NamelessImportsGoToSpecialProceduresByPrefixLastFirst) {
  g_asked.clear();
  exec.Procs.RegisterSpecialProc("dll", &SpecialYes, 1);
  exec.Procs.RegisterSpecialProc("", &SpecialNo, 2);
  exec.Procs.RegisterSpecialProc("other", &SpecialYes, 3);
  exec.Procs.RegisterSpecialProc("dll", &SpecialNo, 4);
  m.Import("", std::string("dll:libm.so.6\nsin"));
  ASSERT_TRUE(Load());
  EXPECT_EQ(g_asked, (std::vector<std::string>{"no4", "no2", "yes1"}));

  Executor bare;
  ModuleBuilder b;
  b.Import("", std::string("dll:libm.so.6\nsin"));
  EXPECT_FALSE(bare.LoadModule(b.Build()));
  // The error text quotes the data only up to its first line break, while LastErrorParam keeps the
  // whole data.
  EXPECT_EQ(ErrorToText(bare.LastError, bare.LastErrorParam), "Cannot Import dll:libm.so.6");
  EXPECT_EQ(bare.LastErrorParam, "dll:libm.so.6\nsin");
}

// An executor binds to its own registrations first, then to those of the base registry they stand on;
// names stay unique across both, and the base's resolvers come after its own, last first.
TEST_F(Loader, InheritedRegistrationsComeAfterTheExecutorsOwn) {
  // The base's MES (Ext1 1) is shadowed by the run's own MES (Ext1 3). ONLYTHERE exists only in
  // the base, so registering it on the run is refused once the base is set.
  auto registry = std::make_shared<ProcRegistry>();
  registry->RegisterProc("MES", &Handler2, 1);
  registry->RegisterProc("ONLYTHERE", &Handler2, 2);
  registry->RegisterSpecialProc("dll", &SpecialYes, 5);
  registry->RegisterSpecialProc("dll", &SpecialNo, 6);
  Executor run;
  run.Procs.RegisterProc("MES", &Handler1, 3);
  run.Procs.SetBase(registry);
  EXPECT_EQ(run.Procs.RegisterProc("ONLYTHERE", &Handler1), nullptr);
  run.Procs.RegisterSpecialProc("dll", &SpecialNo, 7);

  g_asked.clear();
  ModuleBuilder b;
  const auto mes = b.Import("MES");
  const auto there = b.Import("ONLYTHERE");
  const auto dll = b.Import("", std::string("dll:libm.so.6\nsin"));
  ASSERT_TRUE(run.LoadModule(b.Build()));
  EXPECT_EQ(run.ProcByIndex(mes)->Ext1, 3u);
  EXPECT_EQ(run.ProcByIndex(there)->Ext1, 2u);
  EXPECT_EQ(run.ProcByIndex(dll)->Handler, &Handler1);
  // The run's own resolver 7 is asked first, then the base's 6 and 5, newest first within the
  // base.
  EXPECT_EQ(g_asked, (std::vector<std::string>{"no7", "no6", "yes5"}));
  // The refused ONLYTHERE registration adds nothing: the run keeps only its own MES.
  EXPECT_TRUE(registry->RegisteredProcs.size() == 2 && run.Procs.RegisteredProcs.size() == 1);
}

std::vector<std::string> g_events;
void FreeResource(Executor&, void* data) { g_events.push_back(static_cast<const char*>(data)); }
void OtherResource(Executor&, void*) {}
void Cleanup(RegisteredProc& proc) { g_events.push_back("cleanup " + proc.Name); }

// FindResource walks backwards from the index it is given and updates it. Starting at 100, past
// the end, it returns three, two and one, skips the OtherResource entry, and finally leaves -1.
// Unload frees the resources newest first. The procedure cleanups run only when the executor is
// destroyed, in registration order A then B.
TEST_F(Loader, ResourcesAreReleasedLastFirstOnUnloadAndCleanupsRunOnDestroy) {
  g_events.clear();
  {
    Executor e;
    e.Procs.RegisterProc("A", &Handler1)->Cleanup = &Cleanup;
    e.Procs.RegisterProc("B", &Handler1)->Cleanup = &Cleanup;
    static char one[] = "one", two[] = "two", three[] = "three";
    e.AddResource(&FreeResource, one);
    e.AddResource(&OtherResource, nullptr);
    e.AddResource(&FreeResource, two);
    e.AddResource(&FreeResource, three);
    std::int32_t index = 100;
    std::vector<std::string> walked;
    while (void* data = e.FindResource(&FreeResource, index)) walked.push_back(static_cast<const char*>(data));
    EXPECT_EQ(walked, (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_EQ(index, -1);
    e.Unload();
    EXPECT_EQ(g_events, (std::vector<std::string>{"three", "two", "one"}));
    EXPECT_TRUE(e.Resources.empty());
  }
  EXPECT_EQ(g_events, (std::vector<std::string>{"three", "two", "one", "cleanup A", "cleanup B"}));
}

TEST_F(Loader, FailedLoadLeavesTheExecutorEmpty) {
  auto s32 = m.Type(tcS32);
  m.Var(s32);
  ASSERT_TRUE(Load());
  EXPECT_EQ(exec.GlobalTable.Count(), 1u);
  // The bare magic is too short to be a module. The failed load must still drop the globals of the
  // earlier load and return their cells to the memory manager.
  EXPECT_FALSE(exec.LoadModule(std::string("QOVA")));
  EXPECT_EQ(exec.Status, esEmpty);
  EXPECT_EQ(exec.GlobalTable.Count(), 0u);
  EXPECT_EQ(exec.MemoryManager.CellsInUse(), 0u);
}

TEST_F(Loader, ExportNamesAreKept) {
  auto s32 = m.Type(tcS32, std::string("TMINE"));
  m.Var(s32, std::string("COUNTER"));
  Code body;
  body.Return();
  // The declaration text is stored as given. With no imports, the first script procedure is index
  // 0.
  m.Proc(body, std::string("DOIT"), "0 @6");
  ASSERT_TRUE(Load());
  EXPECT_EQ(exec.TypeByIndex(s32)->ExportName, "TMINE");
  ASSERT_EQ(exec.ExportedVars.size(), 1u);
  EXPECT_EQ(exec.ExportedVars[0].Name, "COUNTER");
  EXPECT_EQ(exec.ProcByIndex(0)->ExportName, "DOIT");
  EXPECT_EQ(exec.ProcByIndex(0)->Declaration, "0 @6");
}

// A module image is shared by the runs of one module: each run still starts from fresh globals, binds
// the imports to its own executor's procedures and fails as loading the bytes fails.
TEST_F(Loader, ImageRunsLikeItsBytesWithFreshGlobalsPerRun) {
  auto s32 = m.Type(tcS32);
  auto counter = m.Var(s32);
  Code main;
  // Main adds 1 to a global that starts at zero and traces it. The three runs below, two on exec
  // and one on other, each trace "1", so no run sees another's counter.
  main.Calc(calcAdd, V(counter), m.Int(s32, 1));
  EmitTrace(main, V(counter));
  main.Return();
  m.SetMain(m.Proc(main));
  const std::string module = m.Build();
  const auto image = BuildModuleImage(module);
  ASSERT_NE(image, nullptr);

  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(exec.LoadImage(image));
    ASSERT_TRUE(exec.Run());
    EXPECT_EQ(exec.LastError, ErNoError);
  }
  // Binding happens per run, so the same image fails on an executor lacking TRACE with the same
  // error the bytes give, and loads once TRACE is registered.
  Executor other;  // no TRACE registered: the import cannot be bound there
  EXPECT_FALSE(other.LoadImage(image));
  EXPECT_EQ(ErrorToText(other.LastError, other.LastErrorParam), "Cannot Import TRACE");
  EXPECT_EQ(other.Status, esEmpty);
  other.Procs.RegisterProc("TRACE", &Trace, reinterpret_cast<std::uintptr_t>(&trace));
  ASSERT_TRUE(other.LoadImage(image));
  ASSERT_TRUE(other.Run());
  EXPECT_EQ(trace, (std::vector<std::string>{"1", "1", "1"}));
}

// Registers LATER in the run's own registry while the nameless import is being bound, then accepts
// like SpecialYes. The module imports MES, then the nameless one, then LATER, so this registration
// is in place before LATER binds.
bool SpecialRegistering(Executor& exec, RuntimeProc& proc, std::uintptr_t data) {
  exec.Procs.RegisterProc("LATER", &Handler1, data);
  return SpecialYes(exec, proc, data);
}

// Runs that stand on one base registry share the image's bindings of its imports; whatever the run's
// own registrations (made before loading or by a resolver while it binds) and whatever the base, each
// binds as loading the bytes would.
TEST_F(Loader, ImageBindsAsItsBytesWhateverTheRegistries) {
  const auto makeBase = [](std::uintptr_t mes, std::uintptr_t later, SpecialProcHandler dll,
                           std::uintptr_t data) {
    auto base = std::make_shared<ProcRegistry>();
    base->RegisterProc("MES", &Handler2, mes);
    if (later) base->RegisterProc("LATER", &Handler2, later);
    base->RegisterSpecialProc("dll", dll, data);
    return base;
  };
  // The arguments are MES's Ext1, LATER's Ext1 (0 leaves LATER out), the dll resolver and its
  // data.
  const auto base = makeBase(1, 4, &SpecialYes, 5);
  const auto otherBase = makeBase(2, 3, &SpecialYes, 6);
  const auto partialBase = makeBase(1, 0, &SpecialYes, 5);
  const auto registeringBase = makeBase(1, 0, &SpecialRegistering, 11);

  ModuleBuilder b;
  const auto mes = b.Import("MES");
  const auto dll = b.Import("", std::string("dll:libm.so.6\nsin"));
  const auto later = b.Import("LATER");
  std::string module = b.Build();
  auto image = BuildModuleImage(module);
  ASSERT_NE(image, nullptr);

  struct Outcome {
    bool loaded;
    std::string error;
    std::vector<std::uintptr_t> ext1;
    std::vector<std::string> asked;
  };
  // Builds a fresh executor per load. The braced initializer evaluates its elements in order, so
  // g_asked is copied only after the load has filled it.
  const auto load = [&](const std::function<void(Executor&)>& configure, bool fromImage) {
    Executor run;
    configure(run);
    g_asked.clear();
    Outcome outcome{fromImage ? run.LoadImage(image) : run.LoadModule(module),
                    ErrorToText(run.LastError, run.LastErrorParam),
                    {},
                    g_asked};
    if (outcome.loaded)
      for (const auto index : {mes, dll, later}) outcome.ext1.push_back(run.ProcByIndex(index)->Ext1);
    return outcome;
  };
  const auto on = [](std::shared_ptr<ProcRegistry> registry) {
    return [registry](Executor& run) { run.Procs.SetBase(registry); };
  };
  struct Case {
    const char* name;
    std::function<void(Executor&)> configure;
    std::vector<std::uintptr_t> ext1;  // empty: the load fails
  };
  // For "LATER registered by the resolver", LATER binds to the run's own registration with Ext1
  // 11, and not to any base entry.
  const Case cases[] = {
      {"base", on(base), {1, 0, 4}},
      {"own MES",
       [&](Executor& run) {
         run.Procs.RegisterProc("MES", &Handler1, 8);
         run.Procs.SetBase(base);
       },
       {8, 0, 4}},
      {"other base", on(otherBase), {2, 0, 3}},
      {"base lacking LATER", on(partialBase), {}},
      {"LATER registered by the resolver", on(registeringBase), {1, 0, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome fromBytes = load(c.configure, false);
    EXPECT_EQ(fromBytes.ext1, c.ext1);
    EXPECT_EQ(fromBytes.error, c.ext1.empty() ? "Cannot Import LATER" : "No Error");
    // Each case loads the shared image twice, so a binding one run made must not carry over into
    // the next.
    for (int again = 0; again < 2; ++again) {
      const Outcome fromImage = load(c.configure, true);
      EXPECT_EQ(fromImage.loaded, fromBytes.loaded);
      EXPECT_EQ(fromImage.error, fromBytes.error);
      EXPECT_EQ(fromImage.ext1, fromBytes.ext1);
      EXPECT_EQ(fromImage.asked, fromBytes.asked);  // the resolver binds the nameless import every run
    }
  }

  // Without a nameless import, a run takes the image's table whole.
  ModuleBuilder named;
  named.Import("MES");
  named.Import("LATER");
  named.Import("MES");
  module = named.Build();
  image = BuildModuleImage(module);
  // The repeated MES import and the three configurations check that the shared table still gives
  // each run its own registry's bindings.
  for (const auto& configure : {cases[0].configure, cases[1].configure, cases[2].configure}) {
    const Outcome fromBytes = load(configure, false);
    for (int again = 0; again < 2; ++again) EXPECT_EQ(load(configure, true).ext1, fromBytes.ext1);
  }
}

TEST_F(Loader, ImagesAreBuiltExactlyForModulesThatLoad) {
  ModuleBuilder badVar;
  badVar.Var(0);
  ModuleBuilder unbound;
  // Binding is left to the run, so this image builds but fails to load.
  unbound.Import("NOWHERE");  // binding belongs to the run: the image is built, the run fails
  ModuleBuilder twoGlobals;  // more globals than the run's cells: likewise
  twoGlobals.Var(twoGlobals.Type(tcS32));
  twoGlobals.Var(0);
  // With a limit of one cell, the two s32 globals of twoGlobals cannot be allocated, so only the
  // load fails. The second Var reuses type 0, which is the s32 just declared.
  exec.MemoryManager.SetCellLimit(1);
  const std::pair<std::string, bool> cases[] = {
      {Header(17, 0, 0, 0, kNoMainProc), true},
      {Header(17, 0, 0, 0, 0), false},
      {Header(17, 1, 0, 0, kNoMainProc), false},
      {"QOVA", false},
      {badVar.Build(), false},
      {unbound.Build(), true},
      {twoGlobals.Build(), true},
  };
  for (const auto& [module, builds] : cases) {
    SCOPED_TRACE(module.size());
    const auto image = BuildModuleImage(module);
    EXPECT_EQ(image != nullptr, builds);
    const bool loads = exec.LoadModule(module);
    const std::uint8_t error = exec.LastError;
    if (image) {
      // Wherever an image exists, loading it must match loading the bytes in both result and
      // LastError.
      EXPECT_EQ(exec.LoadImage(image), loads);
      EXPECT_EQ(exec.LastError, error);
    }
  }
}

// Procedures that all name the whole module: decoding each of them up front would cost the square of
// the module's size, so the image decodes no more code than the module holds.
TEST_F(Loader, ImageDecodesNoMoreCodeThanTheModuleHolds) {
  constexpr std::uint32_t kProcs = 20000;
  // 28 header bytes plus 9 bytes per procedure entry gives 180028 bytes. Every entry names offset
  // 0 and that whole length.
  const std::uint32_t size = 28 + 9 * kProcs;
  std::string module = Header(17, 0, kProcs, 0, kNoMainProc);
  for (std::uint32_t i = 0; i < kProcs; ++i) {
    module += '\0';
    PutU32(module, 0);
    PutU32(module, size);
  }
  ASSERT_EQ(module.size(), size);
  const auto image = BuildModuleImage(module);
  ASSERT_NE(image, nullptr);
  // Decoding the first procedure uses up a budget of the module's size, so the second one, and
  // every later one, is left without a Fast form. The image still loads.
  EXPECT_NE(image->procs[0].Fast, nullptr);
  EXPECT_EQ(image->procs[1].Fast, nullptr);
  EXPECT_TRUE(exec.LoadImage(image));
}

}  // namespace
}  // namespace qova::test
