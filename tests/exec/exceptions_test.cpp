#include <gtest/gtest.h>

#include <map>

#include "tests/exec/exec_fixture.h"

namespace qova::test {
namespace {

// Scripts with try blocks. Each test traces the blocks it passes through, in order.
class Exceptions : public ExecFixture {
 protected:
  Exceptions() {
    s32 = m.Type(tcS32);
    str = m.Type(tcString);
    u8 = m.Type(tcU8);
    zero = m.Var(s32);
  }
  void Say(Code& c, const std::string& text) { EmitTrace(c, m.Str(str, text)); }
  std::uint32_t Import(const char* name) {
    auto it = imports_.find(name);
    if (it != imports_.end()) return it->second;
    return imports_[name] = m.Import(name);
  }
  // A function result traced: push a result variable of `type`, call `proc`, trace it, pop it.
  void TraceFunction(Code& c, std::uint32_t type, const char* proc) {
    c.PushType(type).Call(Import(proc)).Call(TraceProc()).Pop();
  }

  std::uint32_t s32, str, u8, zero;
  std::map<std::string, std::uint32_t> imports_;
};

TEST_F(Exceptions, DivisionByZeroRunsTheExceptBlockAndIsThenCleared) {
  auto g = m.Var(s32);
  Code main;
  int except = main.NewLabel(), end = main.NewLabel();
  main.Try(Code::kNoLabel, except, Code::kNoLabel, end);
  main.Calc(calcDiv, V(g), V(zero));
  Say(main, "not reached");
  main.EndTry(tryBlock);
  main.Mark(except);
  TraceFunction(main, u8, "EXCEPTIONTYPE");
  TraceFunction(main, str, "EXCEPTIONPARAM");
  main.EndTry(tryExceptBlock);
  main.Mark(end);
  Say(main, "after");
  TraceFunction(main, u8, "EXCEPTIONTYPE");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"15", "", "after", "0"}));
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_EQ(exec.LastError, ErNoError);
}

TEST_F(Exceptions, FinallyRunsAndTheErrorTravelsOnOrEndsTheRun) {
  for (bool outer : {false, true}) {
    SCOPED_TRACE(outer);
    Executor e;
    ModuleBuilder b;
    std::vector<std::string> seen;
    e.Procs.RegisterProc("TRACE", &Trace, reinterpret_cast<std::uintptr_t>(&seen));
    auto str = b.Type(tcString), s32 = b.Type(tcS32);
    auto traceProc = b.Import("TRACE");
    auto g = b.Var(s32);
    auto say = [&](Code& c, const char* text) { c.Push(b.Str(str, text)).Call(traceProc).Pop(); };
    Code main;
    int outerExcept = main.NewLabel(), outerEnd = main.NewLabel(), fin = main.NewLabel(), end = main.NewLabel();
    if (outer) main.Try(Code::kNoLabel, outerExcept, Code::kNoLabel, outerEnd);
    main.Try(fin, Code::kNoLabel, Code::kNoLabel, end);
    main.Calc(calcAdd, V(g), b.Str(str, "AB"));  // Type Mismatch
    main.EndTry(tryBlock).Mark(fin);
    say(main, "finally");
    main.EndTry(tryFinallyBlock).Mark(end);
    say(main, "after inner");
    if (outer) {
      main.EndTry(tryBlock).Mark(outerExcept);
      say(main, "outer except");
      main.EndTry(tryExceptBlock).Mark(outerEnd);
    }
    main.Return();
    b.SetMain(b.Proc(main));
    ASSERT_TRUE(e.LoadModule(b.Build()));
    e.Run();
    if (outer) {
      EXPECT_EQ(seen, (std::vector<std::string>{"finally", "outer except"}));
      EXPECT_EQ(e.Status, esLoaded);
    } else {
      EXPECT_EQ(seen, (std::vector<std::string>{"finally"}));
      EXPECT_EQ(e.LastError, ErTypeMismatch);
      EXPECT_EQ(e.Status, esPaused);
    }
  }
}

TEST_F(Exceptions, ExitRunsNestedFinallyBlocksInnermostFirst) {
  Code proc;
  int fin1 = proc.NewLabel(), end1 = proc.NewLabel(), fin2 = proc.NewLabel(), end2 = proc.NewLabel();
  proc.Try(fin1, Code::kNoLabel, Code::kNoLabel, end1);
  proc.Try(fin2, Code::kNoLabel, Code::kNoLabel, end2);
  proc.Return();  // exit
  Say(proc, "not reached");
  proc.EndTry(tryBlock).Mark(fin2);
  Say(proc, "inner finally");
  proc.EndTry(tryFinallyBlock).Mark(end2);
  Say(proc, "not reached either");
  proc.EndTry(tryBlock).Mark(fin1);
  Say(proc, "outer finally");
  proc.EndTry(tryFinallyBlock).Mark(end1);
  proc.Return();
  auto p = m.Proc(proc);
  Code main;
  main.Call(p);
  Say(main, "back");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"inner finally", "outer finally", "back"}));
  EXPECT_TRUE(exec.ExceptionFrames.empty());
  EXPECT_EQ(exec.Status, esLoaded);
}

// try ... except ... finally ... end, with or without an error in the try block and in the except block.
TEST_F(Exceptions, TryExceptFinally) {
  struct Case {
    bool errorInTry, errorInExcept;
    std::vector<std::string> expect;
    std::uint8_t endError;
  };
  const Case cases[] = {
      {false, false, {"try", "second finally", "after"}, ErNoError},
      {true, false, {"except", "second finally", "after"}, ErNoError},
      {true, true, {"except", "second finally"}, ErTypeMismatch},
  };
  for (const Case& k : cases) {
    Executor e;
    ModuleBuilder b;
    std::vector<std::string> seen;
    e.Procs.RegisterProc("TRACE", &Trace, reinterpret_cast<std::uintptr_t>(&seen));
    auto str = b.Type(tcString), s32 = b.Type(tcS32);
    auto traceProc = b.Import("TRACE");
    auto g = b.Var(s32);
    auto say = [&](Code& c, const char* text) { c.Push(b.Str(str, text)).Call(traceProc).Pop(); };
    Code main;
    int except = main.NewLabel(), second = main.NewLabel(), end = main.NewLabel();
    main.Try(Code::kNoLabel, except, second, end);
    if (k.errorInTry) main.Calc(calcDiv, V(g), V(g));
    say(main, "try");
    main.EndTry(tryBlock).Mark(except);
    say(main, "except");
    if (k.errorInExcept) main.Calc(calcSub, V(g), b.Str(str, "xy"));  // Type Mismatch
    main.EndTry(tryExceptBlock).Mark(second);
    say(main, "second finally");
    main.EndTry(trySecondFinallyBlock).Mark(end);
    say(main, "after");
    main.Return();
    b.SetMain(b.Proc(main));
    ASSERT_TRUE(e.LoadModule(b.Build()));
    e.Run();
    EXPECT_EQ(seen, k.expect);
    EXPECT_EQ(e.LastError, k.endError);
  }
}

TEST_F(Exceptions, ErrorInACalleeUnwindsToTheCallersHandler) {
  Code inner;  // two calls deep, with temporaries on the stack
  inner.PushType(s32).PushType(s32).Calc(calcMod, L(1), V(zero));
  Say(inner, "not reached");
  inner.Return();
  auto innerProc = m.Proc(inner);
  Code middle;
  middle.PushType(str).Call(innerProc).Return();
  auto middleProc = m.Proc(middle);
  Code main;
  int except = main.NewLabel(), end = main.NewLabel();
  main.PushType(s32).Try(Code::kNoLabel, except, Code::kNoLabel, end);
  main.PushType(s32).Call(middleProc);
  main.EndTry(tryBlock).Mark(except);
  TraceFunction(main, s32, "EXCEPTIONPROC");
  main.EndTry(tryExceptBlock).Mark(end);
  Say(main, "after");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{std::to_string(innerProc), "after"}));
  EXPECT_EQ(exec.Status, esLoaded);
  EXPECT_EQ(exec.LastError, ErNoError);
}

TEST_F(Exceptions, RaiseExceptionWithoutHandlerEndsTheRun) {
  Code main;
  main.Push(m.Str(str, "abc")).Push(m.Int(u8, erCustomError)).Call(Import("RAISEEXCEPTION"));
  const std::uint32_t after = main.Position();
  Say(main, "not reached");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(exec.Status, esPaused);
  EXPECT_EQ(ErrorText(), "abc");
  EXPECT_EQ(exec.LastErrorPos, after);  // just after the call instruction
  EXPECT_EQ(exec.LastErrorProc, exec.MainProc);
}

TEST_F(Exceptions, RaiseLastExceptionReRaisesOrDoesNothing) {
  auto g = m.Var(s32);
  Code main;
  main.Call(Import("RAISELASTEXCEPTION"));  // no error recorded: nothing happens
  Say(main, "went on");
  int except = main.NewLabel(), end = main.NewLabel();
  main.Try(Code::kNoLabel, except, Code::kNoLabel, end);
  main.Calc(calcDiv, V(g), V(zero));
  main.EndTry(tryBlock).Mark(except);
  main.Call(Import("RAISELASTEXCEPTION"));  // raised again from the handler: nobody takes it
  main.EndTry(tryExceptBlock).Mark(end);
  Say(main, "not reached");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"went on"}));
  EXPECT_EQ(exec.LastError, ErDivideByZero);
}

TEST_F(Exceptions, ExceptionToStringAndErrorTexts) {
  Code main;
  main.PushType(str).Push(m.Str(str, "FOO\r\nBAR")).Push(m.Int(u8, erCannotImport)).PushVar(L(1));
  main.Call(Import("EXCEPTIONTOSTRING")).Pop().Pop().Pop();
  EmitTrace(main, L(1));
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"Cannot Import FOO"}));
  EXPECT_EQ(ErrorToText(129, "X"), "Cannot Import X");
  EXPECT_EQ(ErrorToText(24, "X"), "Unknown error");
  EXPECT_EQ(ErrorToText(erException, "bad"), "Exception: bad");
}

TEST_F(Exceptions, StrayEndTryAndTryTargetsOutsideTheCode) {
  {
    Code main;
    main.EndTry(tryBlock).Return();
    ASSERT_TRUE(RunMain(main));
    EXPECT_EQ(exec.LastError, ErOutOfRange);
  }
  {
    Executor e;
    ModuleBuilder b;
    Code main;
    main.Op(opTry).U32(1000).U32(kNoTryBlock).U32(kNoTryBlock).U32(0).Return();
    b.SetMain(b.Proc(main));
    ASSERT_TRUE(e.LoadModule(b.Build()));
    e.Run();
    EXPECT_EQ(e.LastError, ErOutOfRange);
    EXPECT_TRUE(e.ExceptionFrames.empty());
  }
}

// An except block that uses a try ... finally of its own (here inside a called procedure) must not
// raise the error it is handling again when that inner block completes.
TEST_F(Exceptions, ProtectedBlockInsideAnExceptBlockCompletesNormally) {
  Code helper;
  int fin = helper.NewLabel(), end = helper.NewLabel();
  helper.Try(fin, Code::kNoLabel, Code::kNoLabel, end);
  Say(helper, "helper try");
  helper.EndTry(tryBlock).Mark(fin);
  Say(helper, "helper finally");
  helper.EndTry(tryFinallyBlock).Mark(end);
  helper.Return();
  auto helperProc = m.Proc(helper);
  auto g = m.Var(s32);
  Code main;
  int except = main.NewLabel(), after = main.NewLabel();
  main.Try(Code::kNoLabel, except, Code::kNoLabel, after);
  main.Calc(calcDiv, V(g), V(zero));
  main.EndTry(tryBlock).Mark(except);
  main.Call(helperProc);
  Say(main, "handler done");
  main.EndTry(tryExceptBlock).Mark(after);
  Say(main, "after");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"helper try", "helper finally", "handler done", "after"}));
  EXPECT_EQ(exec.LastError, ErNoError);
}

// An exit whose finally block calls a procedure with its own protected block: that procedure's block
// must end in that procedure, and the exit must still complete afterwards.
TEST_F(Exceptions, FinallyRunByExitMayCallProtectedCode) {
  Code helper;
  int hfin = helper.NewLabel(), hend = helper.NewLabel();
  helper.Try(hfin, Code::kNoLabel, Code::kNoLabel, hend);
  helper.EndTry(tryBlock).Mark(hfin);
  Say(helper, "helper finally");
  helper.EndTry(tryFinallyBlock).Mark(hend);
  Say(helper, "helper after");
  helper.Return();
  auto helperProc = m.Proc(helper);
  Code proc;
  int fin = proc.NewLabel(), end = proc.NewLabel();
  proc.Try(fin, Code::kNoLabel, Code::kNoLabel, end);
  proc.Return();
  proc.EndTry(tryBlock).Mark(fin);
  proc.Call(helperProc);
  Say(proc, "finally done");
  proc.EndTry(tryFinallyBlock).Mark(end);
  Say(proc, "not reached");
  proc.Return();
  auto p = m.Proc(proc);
  Code main;
  main.Call(p);
  Say(main, "back");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"helper finally", "helper after", "finally done", "back"}));
}

}  // namespace
}  // namespace qova::test

namespace qova::test {
namespace {

// A run paused inside a try block resumes with its handler still in place.
TEST_F(Exceptions, PausedRunKeepsItsProtectedBlocks) {
  auto g = m.Var(s32);
  Code main;
  int except = main.NewLabel(), end = main.NewLabel();
  main.Try(Code::kNoLabel, except, Code::kNoLabel, end);
  main.Calc(calcAdd, V(g), m.Int(s32, 1));  // the pause comes after this step
  main.Calc(calcDiv, V(g), V(zero));
  main.EndTry(tryBlock).Mark(except);
  Say(main, "handled");
  main.EndTry(tryExceptBlock).Mark(end);
  main.Return();
  int steps = 0;
  exec.OnStep = [&](Executor& e) {
    if (++steps == 3) e.Pause();
  };
  ASSERT_TRUE(RunMain(main));
  ASSERT_EQ(exec.Status, esPaused);
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(trace, (std::vector<std::string>{"handled"}));
  EXPECT_EQ(exec.Status, esLoaded);
}

}  // namespace
}  // namespace qova::test

namespace qova::test {
namespace {

// Every jump instruction that leaves a try ... finally runs the finally block once and then goes to its
// target, even when the finally block changes the jump's condition; the construct's temporaries are
// dropped and no handler stays behind, so a later error ends the run.
TEST_F(Exceptions, JumpOutOfAProtectedBlockRunsItsFinallyOnce) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    std::int32_t condition;  // before the jump; the finally block sets the other value
  };
  const Case cases[] = {
      {"Jump", opJump, 0},
      {"JumpIfTrue", opJumpIfTrue, 1},
      {"JumpIfFalse", opJumpIfFalse, 0},
      {"JumpIfFlag", opJumpIfFlag, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Executor e;
    ModuleBuilder b;
    std::vector<std::string> seen;
    e.Procs.RegisterProc("TRACE", &Trace, reinterpret_cast<std::uintptr_t>(&seen));
    auto str = b.Type(tcString), s32 = b.Type(tcS32);
    auto traceProc = b.Import("TRACE");
    auto g = b.Var(s32), cond = b.Var(s32), zero = b.Var(s32);
    auto say = [&](Code& c, const char* text) { c.Push(b.Str(str, text)).Call(traceProc).Pop(); };
    Code main;
    int fin = main.NewLabel(), end = main.NewLabel(), out = main.NewLabel();
    main.Assign(V(cond), b.Int(s32, k.condition)).SetFlag(V(cond), 0);
    main.Try(fin, Code::kNoLabel, Code::kNoLabel, end);
    main.PushType(s32);  // a temporary of the protected block
    switch (k.opcode) {
      case opJump: main.Jump(out); break;
      case opJumpIfTrue: main.JumpIfTrue(out, V(cond)); break;
      case opJumpIfFalse: main.JumpIfFalse(out, V(cond)); break;
      default: main.JumpIfFlag(out); break;
    }
    say(main, "not taken");
    main.EndTry(tryBlock).Mark(fin);
    say(main, "finally");
    main.Assign(V(cond), b.Int(s32, 1 - k.condition)).SetFlag(V(cond), 0);
    main.EndTry(tryFinallyBlock).Mark(end);
    say(main, "after the construct");
    main.Mark(out);
    say(main, "target");
    main.Calc(calcDiv, V(g), V(zero));
    say(main, "not reached");
    main.Return();
    b.SetMain(b.Proc(main));
    ASSERT_TRUE(e.LoadModule(b.Build()));
    e.Run();
    EXPECT_EQ(seen, (std::vector<std::string>{"finally", "target"}));
    EXPECT_EQ(e.Status, esPaused);
    EXPECT_EQ(e.LastError, ErDivideByZero);
    EXPECT_EQ(e.ValueStack.Count(), 0u);
  }
}

// A jump out of an except block ends the error it handled. The second finally block still runs on the
// way out, also for a jump out of the try block, and an error raised there goes to the enclosing
// handler, not back into the except block that was left or skipped.
TEST_F(Exceptions, JumpOutOfTryExceptFinally) {
  struct Case {
    bool errorInTry;  // then the jump comes from the except block, else from the try block
    bool errorInSecondFinally;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {true, false, {"except", "second finally", "0", "target"}},
      {true, true, {"except", "second finally", "0", "outer except", "12"}},
      {false, true, {"second finally", "0", "outer except", "12"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.errorInTry << k.errorInSecondFinally);
    Executor e;
    ModuleBuilder b;
    std::vector<std::string> seen;
    e.Procs.RegisterProc("TRACE", &Trace, reinterpret_cast<std::uintptr_t>(&seen));
    RegisterStandardLibrary(e.Procs);
    auto str = b.Type(tcString), s32 = b.Type(tcS32), u8 = b.Type(tcU8);
    auto traceProc = b.Import("TRACE"), typeProc = b.Import("EXCEPTIONTYPE");
    auto g = b.Var(s32);
    auto say = [&](Code& c, const char* text) { c.Push(b.Str(str, text)).Call(traceProc).Pop(); };
    auto sayErrorCode = [&](Code& c) { c.PushType(u8).Call(typeProc).Call(traceProc).Pop(); };
    Code main;
    int outerExcept = main.NewLabel(), outerEnd = main.NewLabel();
    int except = main.NewLabel(), second = main.NewLabel(), end = main.NewLabel(), out = main.NewLabel();
    main.Try(Code::kNoLabel, outerExcept, Code::kNoLabel, outerEnd);
    main.Try(Code::kNoLabel, except, second, end);
    if (k.errorInTry) main.Calc(calcDiv, V(g), V(g));
    else main.Jump(out);
    main.EndTry(tryBlock).Mark(except);
    say(main, "except");
    main.Jump(out);
    main.EndTry(tryExceptBlock).Mark(second);
    say(main, "second finally");
    sayErrorCode(main);
    if (k.errorInSecondFinally) main.Calc(calcSub, V(g), b.Str(str, "xy"));  // Type Mismatch
    main.EndTry(trySecondFinallyBlock).Mark(end);
    say(main, "after the construct");
    main.Mark(out);
    say(main, "target");
    main.EndTry(tryBlock).Mark(outerExcept);
    say(main, "outer except");
    sayErrorCode(main);
    main.EndTry(tryExceptBlock).Mark(outerEnd);
    main.Return();
    b.SetMain(b.Proc(main));
    ASSERT_TRUE(e.LoadModule(b.Build()));
    e.Run();
    EXPECT_EQ(seen, k.expect);
    EXPECT_EQ(e.Status, esLoaded);
    EXPECT_EQ(e.LastError, ErNoError);
    EXPECT_TRUE(e.ExceptionFrames.empty());
  }
}

// A finally block run for an exit may leave a protected block of its own by a jump; the exit still
// completes when the finally block ends.
TEST_F(Exceptions, JumpInsideAFinallyBlockRunForAnExit) {
  Code proc;
  int fin = proc.NewLabel(), end = proc.NewLabel();
  int innerFin = proc.NewLabel(), innerEnd = proc.NewLabel(), out = proc.NewLabel();
  proc.Try(fin, Code::kNoLabel, Code::kNoLabel, end);
  proc.Return();
  proc.EndTry(tryBlock).Mark(fin);
  proc.Try(innerFin, Code::kNoLabel, Code::kNoLabel, innerEnd);
  proc.Jump(out);
  proc.EndTry(tryBlock).Mark(innerFin);
  Say(proc, "inner finally");
  proc.EndTry(tryFinallyBlock).Mark(innerEnd);
  Say(proc, "not reached");
  proc.Mark(out);
  Say(proc, "outer finally goes on");
  proc.EndTry(tryFinallyBlock).Mark(end);
  Say(proc, "not reached after the exit");
  proc.Return();
  auto p = m.Proc(proc);
  Code main;
  main.Call(p);
  Say(main, "back");
  main.Return();
  ASSERT_TRUE(RunMain(main));
  EXPECT_EQ(trace, (std::vector<std::string>{"inner finally", "outer finally goes on", "back"}));
  EXPECT_TRUE(exec.ExceptionFrames.empty());
  EXPECT_EQ(exec.Status, esLoaded);
}

}  // namespace
}  // namespace qova::test
