/*
 * Tests the bytecode interpreter through the fixture. Each test builds a module with
 * ModuleBuilder, makes a Code body the main procedure, loads and runs it, then checks the
 * executor's status, error, value stack, globals and the values recorded by TRACE. A normal end or
 * a Stop returns the executor to esLoaded with an empty stack, while an error ends the run as a
 * pause with the error recorded, though Run itself still returns true. Table-driven tests build a
 * fresh Executor and ModuleBuilder for every case, while the budget and call-depth tests run one
 * loaded module twice, with and without a step hook.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/exec/exec_fixture.h"

namespace qova::test {
namespace {

// Adds nothing to the fixture; the name only groups these tests.
class Interpreter : public ExecFixture {};

TEST_F(Interpreter, MainBodyOfOneReturnEndsNormally) {
  Code main;
  main.Return();
  EXPECT_TRUE(RunMain(main));
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_EQ(exec.ValueStack.Count(), 0u);
  EXPECT_EQ(exec.LastError, ErNoError);
}

// Run with nothing loaded returns false. A main index that names the imported host procedure TRACE
// still loads, but the run only records erNoMainProc and leaves the status loaded instead of
// pausing.
TEST_F(Interpreter, ImportedMainBodyIsReportedAndTheRunRefusesWhenEmpty) {
  EXPECT_FALSE(exec.Run());  // nothing loaded
  m.SetMain(TraceProc());
  ASSERT_TRUE(Load());
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.LastError, erNoMainProc);
  EXPECT_EQ(exec.Status, esLoaded);
}

// Both start true, so the test can pass only if RunAgain actually ran and stored the refused
// results.
bool g_nestedRun = true;
bool g_nestedLoad = true;
// Host procedure that tries to start a second run and a second load while the first run is still
// executing.
bool RunAgain(Executor& exec, RuntimeProc&, CellList&, CellList&) {
  g_nestedRun = exec.Run();
  g_nestedLoad = exec.LoadModule(std::string("QOVA"));
  return true;
}

TEST_F(Interpreter, RunAndLoadRefuseWhileRunning) {
  exec.Procs.RegisterProc("RERUN", &RunAgain);
  Code main;
  main.Call(m.Import("RERUN")).Return();
  EXPECT_TRUE(RunMain(main));
  EXPECT_FALSE(g_nestedRun);
  EXPECT_FALSE(g_nestedLoad);  // the running module stays
  EXPECT_EQ(exec.LastError, ErNoError);
  EXPECT_EQ(exec.Status, esLoaded);
}

TEST_F(Interpreter, FunctionCallPassesArgumentsAndResult) {
  auto s32 = m.Type(tcS32);
  // function Twice(x): result at 0x5FFFFFFF, x just below.
  Code twice;
  // L(-1) is the last cell the caller pushed, the result reference, and L(-2) the argument below
  // it: 0 + 21 = 21, then 21 * 2 = 42.
  twice.Calc(calcAdd, L(-1), L(-2)).Calc(calcMul, L(-1), m.Int(s32, 2)).Return();
  auto twiceProc = m.Proc(twice);
  Code main;
  // The argument goes on first and the result reference last, so the reference sits nearest the
  // callee; the two Pops after the call drop the reference, then the argument.
  main.PushType(s32)                // local 1: the result variable
      .Push(m.Int(s32, 21))         // the argument
      .PushVar(L(1))                // the result, by reference
      .Call(twiceProc)
      .Pop()
      .Pop();
  // L(1) is main's first local, the result cell from PushType, which now holds 42.
  EmitTrace(main, L(1));
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"42"}));
  EXPECT_EQ(exec.Status, esLoaded);
}

TEST_F(Interpreter, VarParameterIsTheCallersVariable) {
  auto s32 = m.Type(tcS32);
  auto g = m.Var(s32);
  Code setter;  // procedure Set(var x): x := x + 5
  // L(-1) is a reference to g, so the add changes g itself: 0 + 5 = 5.
  setter.Calc(calcAdd, L(-1), m.Int(s32, 5)).Return();
  auto setterProc = m.Proc(setter);
  Code main;
  main.PushVar(V(g)).Call(setterProc).Pop();
  EmitTrace(main, V(g));
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"5"}));
}

TEST_F(Interpreter, LoopWithBackwardJumpAndComparison) {
  auto s32 = m.Type(tcS32), u8 = m.Type(tcU8);
  auto i = m.Var(s32), sum = m.Var(s32), cond = m.Var(u8);
  Code main;
  int top = main.NewLabel(), done = main.NewLabel(), next = main.NewLabel();
  main.Jump(next).Mark(next);  // a displacement of 0 goes on with the next instruction
  // Each pass adds 1 to i and sets cond once i > 10, so the loop exits when i reaches 11 and sum
  // collects 1 + 2 + ... + 10 = 55.
  main.Mark(top)
      .Calc(calcAdd, V(i), m.Int(s32, 1))
      .Compare(cmpGreater, V(cond), V(i), m.Int(s32, 10))
      .JumpIfTrue(done, V(cond))
      .Calc(calcAdd, V(sum), V(i))
      .Jump(top)
      .Mark(done);
  EmitTrace(main, V(sum));
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"55"}));
}

TEST_F(Interpreter, CallReachesTheMainBodyButCallVarDoesNot) {
  auto s32 = m.Type(tcS32);
  auto g = m.Var(s32);
  // Procedures are numbered in the order they are added; TRACE is imported first, so the main body
  // that RunMain adds gets the next index.
  auto mainIndex = TraceProc() + 1;
  Code main;
  int skip = main.NewLabel();
  // First pass: g is 0, so it becomes 1 and main calls itself. The nested pass sees g true, skips
  // to the trace, records "1" and fails at CallVar. The single trace entry shows that the outer
  // pass never resumed.
  main.JumpIfTrue(skip, V(g)).Calc(calcAdd, V(g), m.Int(s32, 1)).Call(mainIndex).Mark(skip);
  EmitTrace(main, V(g));
  // The same index through CallVar is refused with erOutOfProcRange, so a computed call cannot
  // reach the main body even though a direct Call can.
  main.CallVar(m.Int(s32, mainIndex)).Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"1"}));
  EXPECT_EQ(ErrorText(), "Out of Proc Range");
}

// Host procedures for the error table: one reports failure by returning false, the other throws a
// C++ exception.
bool Failing(Executor&, RuntimeProc&, CellList&, CellList&) { return false; }
bool Throwing(Executor&, RuntimeProc&, CellList&, CellList&) { throw std::runtime_error("boom"); }

// One case: a label for SCOPED_TRACE, a builder that appends the faulty code to main before its
// Return, and the error the run must record.
struct ErrorCase {
  const char* name;
  std::function<void(ModuleBuilder&, Code&)> build;
  std::uint8_t error;
};

TEST_F(Interpreter, InstructionErrorsEndTheRun) {
  const ErrorCase cases[] = {
      {"pop of an empty stack", [](ModuleBuilder&, Code& c) { c.Pop(); }, erOutOfStackRange},
      {"jump on a string", [](ModuleBuilder& m, Code& c) { c.JumpIfTrue(c.NewLabel(), V(m.Var(m.Type(tcString)))); },
       erInvalidType},
      {"constant as destination", [](ModuleBuilder& m, Code& c) { auto t = m.Type(tcS32); c.Assign(m.Int(t, 1), V(m.Var(t))); },
       erInvalidOpcodeParameter},
      {"operand kind 4", [](ModuleBuilder&, Code& c) { c.Push(Operand2(4, 0)); }, erInvalidOpcodeParameter},
      {"opcode 21", [](ModuleBuilder&, Code& c) { c.Op(21); }, erInvalidOpcode},
      {"running off the end", [](ModuleBuilder&, Code& c) { c.Op(opJump).U32(1); }, ErOutOfRange},  // past the Return
      {"truncated operand", [](ModuleBuilder&, Code& c) { c.Op(opPush).U8(0).U8(0); }, ErOutOfRange},
      {"jump outside the code", [](ModuleBuilder&, Code& c) { c.Op(opJump).U32(100); }, ErOutOfRange},
      {"global past the table", [](ModuleBuilder&, Code& c) { c.Push(V(3)); }, erOutOfGlobalVarsRange},
      {"stack variable past the stack", [](ModuleBuilder&, Code& c) { c.Push(L(1)); }, erOutOfStackRange},
      {"call past the table", [](ModuleBuilder&, Code& c) { c.Call(9); }, erOutOfProcRange},
      {"push of an unknown type", [](ModuleBuilder&, Code& c) { c.PushType(5); }, erInvalidType},
      {"record constant", [](ModuleBuilder& m, Code& c) { c.Push(Operand2(okConstant, m.Record({m.Type(tcU8)}))); },
       erInvalidType},
      {"element of a number", [](ModuleBuilder& m, Code& c) { c.Push(E(m.Var(m.Type(tcS32)), 0)); }, erInvalidType},
      {"field index past the record",
       [](ModuleBuilder& m, Code& c) { c.Push(E(m.Var(m.Record({m.Type(tcU8)})), 1)); }, erOutofRecordRange},
      {"element of an empty array",
       [](ModuleBuilder& m, Code& c) { c.Push(E(m.Var(m.Array(m.Type(tcU8))), 0)); }, erOutofRecordRange},
      {"string index variable",
       [](ModuleBuilder& m, Code& c) {
         auto r = m.Var(m.Record({m.Type(tcU8)}));
         // The element index comes from a string variable, which does not match the record's field
         // index.
         c.Push(EV(r, m.Var(m.Type(tcString))));
       },
       ErTypeMismatch},
      {"nil pointer",
       [](ModuleBuilder& m, Code& c) {
         auto t = m.Type(tcS32);
         // A fresh pointer global is nil when the add follows it.
         c.Calc(calcAdd, V(m.Var(m.Type(tcPointer))), m.Int(t, 1));
       },
       erNullPointerException},
      {"Null variant followed",
       [](ModuleBuilder& m, Code& c) {
         auto t = m.Type(tcS32);
         // A fresh variant global is Null when the add follows it.
         c.Calc(calcAdd, V(m.Var(m.Type(tcVariant))), m.Int(t, 1));
       },
       erNullVariantError},
      {"CallVar on a string",
       [](ModuleBuilder& m, Code& c) { c.CallVar(m.Str(m.Type(tcString), "x")); }, ErTypeMismatch},
      {"SetPointer on a number",
       [](ModuleBuilder& m, Code& c) { auto g = m.Var(m.Type(tcS32)); c.SetPointer(V(g), V(g)); },
       erInvalidOpcodeParameter},
      {"failing host procedure", [](ModuleBuilder& m, Code& c) { c.Call(m.Import("FAIL")); }, erCouldNotCallProc},
      {"throwing host procedure", [](ModuleBuilder& m, Code& c) { c.Call(m.Import("THROW")); }, erException},
  };
  // A separate executor and builder per case keep variables, types and host procedures from
  // leaking between cases.
  for (const ErrorCase& k : cases) {
    SCOPED_TRACE(k.name);
    Executor e;
    e.Procs.RegisterProc("FAIL", &Failing);
    e.Procs.RegisterProc("THROW", &Throwing);
    ModuleBuilder b;
    Code main;
    k.build(b, main);
    main.Return();
    b.SetMain(b.Proc(main));
    // Loading succeeds in every case: the faults only show when the code runs.
    ASSERT_TRUE(e.LoadModule(b.Build()));
    EXPECT_TRUE(e.Run());
    // Run still returns true; the fault shows in LastError, the paused status and LastErrorProc
    // naming the main procedure.
    EXPECT_EQ(e.LastError, k.error) << ErrorToText(e.LastError, e.LastErrorParam);
    EXPECT_EQ(e.Status, esPaused);
    EXPECT_EQ(e.LastErrorProc, e.MainProc);
  }
}

// An operand cut off by the end of the code fails at the first field that does not fit; the error's
// position is where decoding stood.
TEST_F(Interpreter, OperandsCutShortReportWhereDecodingStopped) {
  struct Case {
    const char* name;
    // The builder gets the global g and the s32 type index t; position is the expected
    // LastErrorPos.
    std::function<void(Code&, std::uint32_t g, std::uint32_t t)> build;
    std::uint32_t position;
  };
  const Case cases[] = {
      {"only the kind", [](Code& c, auto g, auto) { c.Calc(calcAdd, V(g), V(g)).Op(opCalculate).U8(calcAdd).O(V(g)).U8(okConstant); }, 20},
      {"kind and part of the number",
       [](Code& c, auto g, auto t) { c.Op(opCalculate).U8(calcAdd).O(V(g)).U8(okConstant).U8(t).U8(0).U8(0); }, 8},
      {"constant value cut short",
       [](Code& c, auto g, auto t) { c.Op(opCalculate).U8(calcAdd).O(V(g)).U8(okConstant).U32(t).U8(1).U8(0); }, 12},
      {"pushed constant cut short", [](Code& c, auto, auto t) { c.Op(opPush).U8(okConstant).U32(t).U8(1); }, 6},
      {"operand ending with the code, then no next instruction",
       [](Code& c, auto g, auto) { c.Calc(calcAdd, V(g), V(g)); }, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Executor e;
    ModuleBuilder b;
    auto t = b.Type(tcS32);
    auto g = b.Var(t);
    Code main;
    // No Return is appended, so the code ends inside or right after the last operand; the final
    // case checks that a complete instruction with nothing after it also runs off the end.
    k.build(main, g, t);
    b.SetMain(b.Proc(main));
    ASSERT_TRUE(e.LoadModule(b.Build()));
    EXPECT_TRUE(e.Run());
    EXPECT_EQ(e.LastError, ErOutOfRange);
    EXPECT_EQ(e.LastErrorPos, k.position);
  }
}

// A constant operand counts against the cell limit like any other value, whichever instruction reads it.
TEST_F(Interpreter, ConstantOperandAtTheCellLimitFails) {
  auto s32 = m.Type(tcS32);
  auto g = m.Var(s32);
  Code main;
  main.Calc(calcAdd, V(g), m.Int(s32, 1)).Return();
  m.SetMain(m.Proc(main));
  ASSERT_TRUE(Load());
  // The limit is exactly the cells the loaded module already holds, so the cell that the constant
  // 1 needs exceeds it.
  exec.MemoryManager.SetCellLimit(exec.MemoryManager.CellsInUse());
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.LastError, erOutOfMemory);
  // g is still 0, so the add never took place.
  EXPECT_EQ(exec.GlobalTable.GetItem(g)->Data.S32, 0);
}

TEST_F(Interpreter, SetStackTypeReplacesALocalButNotACallFrame) {
  auto s32 = m.Type(tcS32), str = m.Type(tcString);
  Code callee;
  callee.SetStackType(s32, 0).Return();  // offset 0 is the callee's own frame cell
  auto calleeProc = m.Proc(callee);
  Code main;
  // The local is retyped from s32 to string, so the 5 is gone and the add appends "ab" to an empty
  // string.
  main.PushType(s32).Assign(L(1), m.Int(s32, 5)).SetStackType(str, 1).Calc(calcAdd, L(1), m.Str(str, "ab"));
  EmitTrace(main, L(1));
  // The callee's SetStackType at offset 0 targets its own frame cell and is refused with
  // erInvalidType, after the trace has already run.
  main.Call(calleeProc).Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"ab"}));
  EXPECT_EQ(exec.LastError, erInvalidType);
}

TEST_F(Interpreter, SetFlagAndJumpIfFlag) {
  // Each tuple holds the value added to g, the invert argument and the expected flag. The flag
  // comes out as (g nonzero) XOR invert: (0,1) and (7,0) give true, (0,0) and (7,1) give false.
  const std::tuple<std::int32_t, std::uint8_t, bool> cases[] = {{0, 1, true}, {7, 0, true}, {0, 0, false}, {7, 1, false}};
  for (const auto& [value, invert, flag] : cases) {
    Executor e;
    ModuleBuilder b;
    auto s32 = b.Type(tcS32);
    auto g = b.Var(s32), jumped = b.Var(s32);
    Code main;
    int over = main.NewLabel();
    main.Calc(calcAdd, V(g), b.Int(s32, value)).SetFlag(V(g), invert).JumpIfFlag(over);
    // jumped becomes -1 only when the flag was false and JumpIfFlag fell through to the add.
    main.Calc(calcAdd, V(jumped), b.Int(s32, -1)).Mark(over).Return();
    b.SetMain(b.Proc(main));
    ASSERT_TRUE(e.LoadModule(b.Build()));
    e.Run();
    EXPECT_EQ(e.ConditionFlag, flag);
    EXPECT_EQ(e.GlobalTable.GetItem(jumped)->Data.S32, flag ? 0 : -1);
  }
}

TEST_F(Interpreter, ElementsThroughPointersAndVariants) {
  auto s32 = m.Type(tcS32), str = m.Type(tcString), ptr = m.Type(tcPointer), var = m.Type(tcVariant);
  auto rec = m.Record({s32, str});
  auto r = m.Var(rec), p = m.Var(ptr), i = m.Var(s32), v = m.Var(var);
  Code main;
  // p points at r, so E(p, 1) is r's string field: "" then "hi". EV(p, i) with i = 1 picks the
  // same field and gives "hi!". Assigning r to the variant v lets E(v, 1) read the field as well.
  main.SetPointer(V(p), V(r))
      .Calc(calcAdd, E(p, 1), m.Str(str, ""))  // a string constant of length 0
      .Calc(calcAdd, E(p, 1), m.Str(str, "hi"))
      .Calc(calcAdd, V(i), m.Int(s32, 1))
      .Calc(calcAdd, EV(p, i), m.Str(str, "!"))
      .Assign(V(v), V(r));
  EmitTrace(main, E(r, 1));
  EmitTrace(main, E(v, 1));
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"hi!", "hi!"}));
}

TEST_F(Interpreter, SetPointerThroughItselfKeepsTheNewTargetAlive) {
  auto str = m.Type(tcString), ptr = m.Type(tcPointer);
  auto rec = m.Record({m.Type(tcS32), str});
  auto p = m.Var(ptr);
  Code main;
  // The record lives only through the pointer once it is popped; then the pointer moves to its field.
  main.PushType(rec).SetPointer(V(p), L(1)).Pop().SetPointer(V(p), E(p, 1)).Calc(calcAdd, V(p), m.Str(str, "x"));
  EmitTrace(main, V(p));
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"x"}));
  // No cells remain in use after Unload, so the record that was kept alive only through p was
  // released along with everything else.
  exec.Unload();
  EXPECT_EQ(exec.MemoryManager.CellsInUse(), 0u);
}

bool StopNow(Executor& exec, RuntimeProc&, CellList&, CellList&) {
  exec.Stop();
  return true;
}

TEST_F(Interpreter, HostProcedureStopsTheRun) {
  exec.Procs.RegisterProc("STOP", &StopNow);
  auto s32 = m.Type(tcS32);
  Code main;
  // STOP runs before TRACE, so nothing is traced, and the stopped run drops its value stack and
  // returns to loaded.
  main.PushType(s32).Call(m.Import("STOP"));
  EmitTrace(main, L(1));
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_EQ(exec.ValueStack.Count(), 0u);
}

TEST_F(Interpreter, PauseAndResume) {
  auto s32 = m.Type(tcS32);
  Code main;
  main.PushType(s32);
  for (int k = 0; k < 3; ++k) main.Calc(calcAdd, L(1), m.Int(s32, 1));
  EmitTrace(main, L(1));
  main.Return();
  int steps = 0;
  // The third hook call pauses the run, and the local holds 1 at that point, so only one of the
  // three adds has run.
  exec.OnStep = [&](Executor& e) {
    if (++steps == 3) e.Pause();
  };
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(exec.Status, esPaused);
  EXPECT_EQ(exec.ValueStack.GetItem(0)->Data.S32, 1);
  // Run resumes from the pause and finishes the two remaining adds.
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(trace, (std::vector<std::string>{"3"}));
  EXPECT_EQ(exec.Status, esLoaded);

  // With steps reset, the second run pauses at the same point.
  steps = 0;
  ASSERT_TRUE(exec.Run());
  EXPECT_EQ(exec.Status, esPaused);
  exec.Stop();  // from a pause: the stack goes
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_EQ(exec.ValueStack.Count(), 0u);
}

TEST_F(Interpreter, StepHookCanEndAnEndlessLoop) {
  Code main;
  int top = main.NewLabel();
  main.Mark(top).Jump(top);
  int steps = 0;
  exec.OnStep = [&](Executor& e) {
    // Stop from inside the hook is the only way out of the jump loop, after exactly 1000 hook
    // calls.
    if (++steps == 1000) e.Stop();
  };
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(steps, 1000);
  EXPECT_EQ(exec.Status, esLoaded);
}

TEST_F(Interpreter, InvalidOpcodeCountsAsAStep) {
  Code main;
  main.Op(0xFF);
  int steps = 0;
  exec.OnStep = [&](Executor&) { ++steps; };
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(steps, 2);  // the start of the run, then the instruction
  EXPECT_EQ(exec.LastError, erInvalidOpcode);
}

TEST_F(Interpreter, RunawayRecursionEndsWithOutOfMemory) {
  exec.MemoryManager.SetCellLimit(5000);
  Code self;
  // Procedure 0 calls itself with no end; the frames use up the 5000-cell limit, giving
  // erOutOfMemory and a pause.
  self.Call(0).Return();
  m.Proc(self);
  Code main;
  main.Call(0).Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(exec.LastError, erOutOfMemory);
  EXPECT_EQ(exec.Status, esPaused);
}

// The run's budgets hold in both interpreters: the reference loop, which runs while a step hook is set,
// and the fast path otherwise.
TEST_F(Interpreter, SpentTimeBudgetEndsALoopPastItsHandler) {
  auto s32 = m.Type(tcS32);
  Code leaf;
  auto leafProc = m.Proc(leaf.Return());
  Code main;  // try  repeat leaf until false  except  trace  end
  int loop = main.NewLabel(), except = main.NewLabel(), end = main.NewLabel();
  // The try block calls leaf forever; the except handler would trace 7.
  main.Try(Code::kNoLabel, except, Code::kNoLabel, end).Mark(loop).Call(leafProc).Jump(loop).EndTry(tryBlock);
  main.Mark(except);
  EmitTrace(main, m.Int(s32, 7));
  main.EndTry(tryExceptBlock).Mark(end).Return();
  m.SetMain(m.Proc(main));
  ASSERT_TRUE(Load());
  for (bool hook : {false, true}) {
    SCOPED_TRACE(hook);
    exec.OnStep = hook ? std::function<void(Executor&)>([](Executor&) {}) : nullptr;
    exec.TimeBudget = std::chrono::milliseconds(50);
    ASSERT_TRUE(exec.Run());
    EXPECT_TRUE(exec.TimeBudgetSpent);
    EXPECT_EQ(exec.Status, esPaused);
    // The spent budget ends the run as an error pause, but the except handler does not catch it:
    // trace stays empty and no exception frame is left.
    EXPECT_EQ(ErrorText(), Executor::kTimeBudgetText);
    EXPECT_TRUE(exec.ExceptionFrames.empty());
    EXPECT_TRUE(trace.empty());
    // Stop returns the executor to loaded, so the second pass can run the same loaded module
    // again.
    exec.Stop();
  }
}

// The same for a loop inside a finally block that the try block entered on its way out.
TEST_F(Interpreter, SpentTimeBudgetEndsALoopInsideAFinallyBlock) {
  auto s32 = m.Type(tcS32);
  Code leaf;
  auto leafProc = m.Proc(leaf.Return());
  Code main;  // try  trace  finally  repeat leaf until false  end  trace
  int finally = main.NewLabel(), loop = main.NewLabel(), end = main.NewLabel();
  main.Try(finally, Code::kNoLabel, Code::kNoLabel, end);
  EmitTrace(main, m.Int(s32, 1));
  // The try body traces 1 and leaves. The finally block then loops forever, so the 2 after the try
  // is never traced.
  main.EndTry(tryBlock).Mark(finally).Mark(loop).Call(leafProc).Jump(loop).EndTry(tryFinallyBlock).Mark(end);
  EmitTrace(main, m.Int(s32, 2));
  main.Return();
  m.SetMain(m.Proc(main));
  ASSERT_TRUE(Load());
  for (bool hook : {false, true}) {
    SCOPED_TRACE(hook);
    // trace belongs to the fixture and would otherwise keep the first pass's entry.
    trace.clear();
    exec.OnStep = hook ? std::function<void(Executor&)>([](Executor&) {}) : nullptr;
    exec.TimeBudget = std::chrono::milliseconds(50);
    ASSERT_TRUE(exec.Run());
    EXPECT_TRUE(exec.TimeBudgetSpent);
    EXPECT_EQ(exec.Status, esPaused);
    EXPECT_EQ(ErrorText(), Executor::kTimeBudgetText);
    EXPECT_TRUE(exec.ExceptionFrames.empty());
    EXPECT_EQ(trace, (std::vector<std::string>{"1"}));
    exec.Stop();
  }
}

TEST_F(Interpreter, CallDepthLimitCountsFramesInAndOut) {
  Code self;
  m.Proc(self.Call(0).Return());  // procedure 0 calls itself
  Code leaf;
  auto leafProc = m.Proc(leaf.Return());
  Code main;
  int recurse = main.NewLabel();
  auto s32 = m.Type(tcS32);
  auto flag = m.Var(s32);
  // Returns give their frames back: a limit of one frame allows any number of calls one after the other.
  main.Call(leafProc).Call(leafProc).Call(leafProc).JumpIfTrue(recurse, V(flag)).Return();
  main.Mark(recurse).Call(0).Return();
  m.SetMain(m.Proc(main));
  ASSERT_TRUE(Load());
  for (bool hook : {false, true}) {
    SCOPED_TRACE(hook);
    exec.OnStep = hook ? std::function<void(Executor&)>([](Executor&) {}) : nullptr;
    exec.CallDepthLimit = 1;
    // flag picks the path: 0 runs only the leaf calls, 1 jumps to the self-recursion.
    exec.GlobalTable.GetItem(flag)->Data.S32 = 0;
    ASSERT_TRUE(exec.Run());
    EXPECT_EQ(exec.LastError, ErNoError);
    EXPECT_EQ(exec.CallDepth, 0u);

    exec.CallDepthLimit = 1000;
    exec.GlobalTable.GetItem(flag)->Data.S32 = 1;
    ASSERT_TRUE(exec.Run());
    // Reaching 1000 frames is reported as erOutOfMemory with CallDepth at the limit, and Stop
    // unwinds it back to 0.
    EXPECT_EQ(exec.LastError, erOutOfMemory);
    EXPECT_EQ(exec.CallDepth, 1000u);
    exec.Stop();
    EXPECT_EQ(exec.CallDepth, 0u);
  }
}

TEST_F(Interpreter, GlobalsAreResetAfterARunWhenAsked) {
  auto s32 = m.Type(tcS32);
  auto g = m.Var(s32);
  Code main;
  main.Calc(calcAdd, V(g), m.Int(s32, 4)).Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(exec.GlobalTable.GetItem(g)->Data.S32, 4);
  // With ResetGlobalsAfterRun set, the second run adds 4 again, but g is 0 afterwards rather than
  // 8.
  exec.ResetGlobalsAfterRun = true;
  ASSERT_TRUE(exec.Run());
  EXPECT_EQ(exec.GlobalTable.GetItem(g)->Data.S32, 0);
}

}  // namespace
}  // namespace qova::test
