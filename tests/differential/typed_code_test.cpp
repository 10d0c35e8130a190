// The fast path's typed code against the reference on modules made by hand for what a compiled script
// never does: a procedure called with parameters of other types than on its first call, slots retyped
// in the procedure and below its frame, a parameter passed by reference twice, a recursion whose
// argument changes type. Each runs plainly, with pauses, and at cell and call-depth limits that stop it
// inside the typed frames. And a try block that replaces the slot its protected blocks start from, and
// bytes of a SetStackType below the frame inside a constant, run only where a jump lands among them.
#include <gtest/gtest.h>

#include "engine/exec/fast_path.h"
#include "tests/differential/differential.h"
#include "tests/exec/module_builder.h"

namespace qova::differential {
namespace {

using test::Code;
using test::L;
using test::ModuleBuilder;
using test::V;

// Types, imports and a global every module here uses.
struct Base {
  ModuleBuilder m;
  std::uint32_t s32 = m.Type(tcS32);
  std::uint32_t u8 = m.Type(tcU8);
  std::uint32_t str = m.Type(tcString);
  std::uint32_t writeln = m.Import("WRITELN");
  std::uint32_t intToStr = m.Import("INTTOSTR");
  std::uint32_t g = m.Var(s32);

  // Writes `value` as a line, with `height` slots above the frame cell.
  void Print(Code& c, std::int32_t height, const test::Opnd& value) const {
    c.PushType(str)
        .PushType(s32)
        .Assign(L(height + 2), value)
        .PushVar(L(height + 1))
        .Call(intToStr)
        .Pop()
        .Pop();
    c.Call(writeln).Pop();
  }

  // The module whose main body makes an Integer temporary, adds to it and prints it before and after it
  // calls `callee`: a callee that retypes the temporary behind the caller's back shows in the second line.
  std::string CallerAddingAround(std::uint32_t callee) {
    Code main;
    main.PushType(s32).Assign(L(1), m.Int(s32, 4)).Calc(calcAdd, L(1), m.Int(s32, 1));
    Print(main, 1, L(1));
    main.Call(callee).Calc(calcAdd, L(1), m.Int(s32, 1));
    Print(main, 1, L(1));
    main.Pop().Return();
    m.SetMain(m.Proc(main));
    return m.Build();
  }
};

// A procedure adding its parameter to the global through a temporary, called with an Integer, a Byte
// and a string in turn: the second and third calls find other cells than the typed code was made for.
std::string ParameterTypesDiffer() {
  Base b;
  Code add;
  add.PushType(b.s32).Assign(L(1), L(-1)).Calc(calcAdd, L(1), b.m.Int(b.s32, 5)).Assign(V(b.g), L(1));
  add.Calc(calcAdd, V(b.g), L(-1)).Pop().Return();
  const std::uint32_t addProc = b.m.Proc(add);
  Code main;
  main.PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 10)).Call(addProc).Pop();
  b.Print(main, 0, V(b.g));
  main.PushType(b.u8).Assign(L(1), b.m.Int(b.u8, 200)).Call(addProc).Pop();
  b.Print(main, 0, V(b.g));
  main.PushType(b.str).Assign(L(1), b.m.Str(b.str, "7")).Call(addProc).Pop();
  b.Print(main, 0, V(b.g));
  main.Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// A local retyped twice by SetStackType between integer work on it.
std::string LocalRetyped() {
  Base b;
  Code main;
  main.PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 41)).Calc(calcAdd, L(1), b.m.Int(b.s32, 1));
  b.Print(main, 1, L(1));
  main.SetStackType(b.str, 1).Assign(L(1), b.m.Str(b.str, "text"));
  main.SetStackType(b.u8, 1).Assign(L(1), b.m.Int(b.u8, 250)).Calc(calcAdd, L(1), b.m.Int(b.u8, 9));
  b.Print(main, 1, L(1));
  main.Calc(calcAdd, V(b.g), L(1));
  b.Print(main, 1, V(b.g));
  main.Pop().Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// A callee that retypes its caller's temporary (a slot below its frame) to a string; the caller then
// adds to it as the integer it made. No procedure of such a module may rely on its slots' types.
std::string CallerSlotRetyped() {
  Base b;
  Code retype;
  retype.SetStackType(b.str, 0xFFFFFFFF).Return();
  const std::uint32_t retypeProc = b.m.Proc(retype);
  return b.CallerAddingAround(retypeProc);
}

// A procedure with two parameters passed by reference, both the global: each update through one name
// must be seen through the other.
std::string ReferenceParametersAlias() {
  Base b;
  Code twice;
  twice.PushType(b.s32).Assign(L(1), L(-1)).Calc(calcAdd, L(1), L(-2)).Assign(L(-2), L(1)).Pop();
  twice.Calc(calcMul, L(-1), b.m.Int(b.s32, 3)).Calc(calcSub, L(-2), L(-1)).Return();
  const std::uint32_t twiceProc = b.m.Proc(twice);
  Code main;
  main.Assign(V(b.g), b.m.Int(b.s32, 5)).PushVar(V(b.g)).PushVar(V(b.g)).Call(twiceProc).Pop().Pop();
  b.Print(main, 0, V(b.g));
  main.Assign(V(b.g), b.m.Int(b.s32, 4)).PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 2));
  main.PushVar(L(1)).PushVar(V(b.g)).Call(twiceProc).Pop().Pop();
  b.Print(main, 1, L(1));
  b.Print(main, 1, V(b.g));
  main.Pop().Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// A recursion counting its parameter down, writing a line on every level: it calls itself with an
// Integer until 3 and then with a Byte, so that the typed code's own call must check its callee.
std::string RecursionChangesArgumentType() {
  Base b;
  Code down;
  const int out = down.NewLabel();
  const int small = down.NewLabel();
  const int call = down.NewLabel();
  down.PushType(b.s32).Compare(cmpLessEqual, L(1), L(-1), b.m.Int(b.s32, 0)).SetFlag(L(1), 0).Pop();
  down.JumpIfFlag(out);
  b.Print(down, 0, L(-1));
  down.Calc(calcAdd, V(b.g), L(-1));
  down.PushType(b.s32).Compare(cmpLessEqual, L(1), L(-1), b.m.Int(b.s32, 3)).SetFlag(L(1), 0).Pop();
  down.JumpIfFlag(small);
  down.PushType(b.s32).Assign(L(1), L(-1)).Calc(calcSub, L(1), b.m.Int(b.s32, 1)).Jump(call);
  down.Mark(small).PushType(b.u8).Assign(L(1), L(-1)).Calc(calcSub, L(1), b.m.Int(b.u8, 1));
  down.Mark(call).Call(2).Pop();  // itself: procedures 0 and 1 are the imports
  down.Mark(out).Return();
  EXPECT_EQ(b.m.Proc(down), 2u);
  Code main;
  main.PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 9)).Call(2).Pop();
  b.Print(main, 0, V(b.g));
  main.Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// A loop calling one procedure from two places, with a Byte argument from the first and an Integer one
// from the second: the callee's typed code, made on its second entry for an Integer, must not be
// entered from the first place, whose caller's proof knows its argument to be a Byte. The callee adds
// 100 to its argument (a Byte wraps) and that to the variable passed by reference. Then the same with
// the argument pushed last, so that the Call stands alone.
std::string CallSitesDifferInArgumentType() {
  Base b;
  Code add;
  add.Calc(calcAdd, L(-2), b.m.Int(b.s32, 100)).Calc(calcAdd, L(-1), L(-2)).Return();
  const std::uint32_t addProc = b.m.Proc(add);
  Code addTo;
  addTo.Calc(calcAdd, L(-1), b.m.Int(b.s32, 100)).Calc(calcAdd, L(-2), L(-1)).Return();
  const std::uint32_t addToProc = b.m.Proc(addTo);
  const std::uint32_t count = b.m.Var(b.s32);
  Code main;
  const int top = main.NewLabel();
  const int out = main.NewLabel();
  main.Mark(top).PushType(b.s32).Compare(cmpGreaterEqual, L(1), V(count), b.m.Int(b.s32, 4));
  main.SetFlag(L(1), 0).Pop().JumpIfFlag(out);
  main.PushType(b.u8).Assign(L(1), b.m.Int(b.u8, 200)).PushVar(V(b.g)).Call(addProc).Pop().Pop();
  main.PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 200)).PushVar(V(b.g)).Call(addProc).Pop().Pop();
  main.PushVar(V(b.g)).PushType(b.u8).Assign(L(2), b.m.Int(b.u8, 200)).Call(addToProc).Pop().Pop();
  main.PushVar(V(b.g)).PushType(b.s32).Assign(L(2), b.m.Int(b.s32, 200)).Call(addToProc).Pop().Pop();
  main.Calc(calcAdd, V(count), b.m.Int(b.s32, 1)).Jump(top);
  main.Mark(out);
  b.Print(main, 0, V(b.g));
  main.Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// A procedure with a loop, so typed code for its first entry's Integer parameter, entered again with a
// Byte: its generic code runs that frame, and must take it up again after each call it makes from the
// loop, not the typed code.
std::string CallerResumesItsOwnCode() {
  Base b;
  Code bump;
  bump.Calc(calcAdd, L(-1), b.m.Int(b.s32, 1)).Return();
  const std::uint32_t bumpProc = b.m.Proc(bump);
  Code loop;
  const int top = loop.NewLabel();
  const int out = loop.NewLabel();
  loop.PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 0));
  loop.Mark(top).PushType(b.s32).Compare(cmpGreaterEqual, L(2), L(1), b.m.Int(b.s32, 2));
  loop.SetFlag(L(2), 0).Pop().JumpIfFlag(out);
  loop.PushVar(V(b.g)).Call(bumpProc).Pop();
  loop.Calc(calcAdd, L(-1), b.m.Int(b.s32, 100)).Calc(calcAdd, V(b.g), L(-1));
  loop.Calc(calcAdd, L(1), b.m.Int(b.s32, 1)).Jump(top);
  loop.Mark(out).Pop().Return();
  const std::uint32_t loopProc = b.m.Proc(loop);
  Code main;
  main.PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 200)).Call(loopProc).Pop();
  main.PushType(b.u8).Assign(L(1), b.m.Int(b.u8, 200)).Call(loopProc).Pop();
  b.Print(main, 0, V(b.g));
  main.Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// A string constant pushed above two integer slots, then counted on as a string: the constant's operand
// names its type, whose index is that of an integer slot, and must not be taken for that slot.
std::string StringConstantPushed() {
  Base b;
  Code main;
  main.PushType(b.s32).PushType(b.s32).Assign(L(2), b.m.Int(b.s32, 5)).Push(b.m.Str(b.str, "9"));
  main.Calc(calcAdd, L(3), b.m.Int(b.s32, 1)).Assign(L(1), L(3));
  b.Print(main, 3, L(1));
  main.Pop().Pop().Pop().Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// An integer test whose comparison byte names no comparison, on the path the compiler writes for an
// `if`: the reference reports it where the test stands.
std::string ComparisonThatIsNone() {
  Base b;
  Code main;
  const int skip = main.NewLabel();
  main.Assign(V(b.g), b.m.Int(b.s32, 3));
  main.PushType(b.s32)
      .Compare(cmpLess, L(1), V(b.g), b.m.Int(b.s32, 5))
      .SetFlag(L(1), 1)
      .Pop()
      .JumpIfFlag(skip);
  b.Print(main, 0, V(b.g));
  main.Mark(skip).PushType(b.s32).Compare(kLastCompareOperation + 3, L(1), V(b.g), b.m.Int(b.s32, 5));
  main.SetFlag(L(1), 1).Pop().JumpIfFlag(skip);
  b.Print(main, 0, V(b.g));
  main.Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// A try block that drops the slot its Try stood on and pushes a string in its place, then fails: the
// except block finds the string where the Try left an integer, and adds to it.
std::string TrySlotReplaced() {
  Base b;
  Code main;
  const int handler = main.NewLabel();
  const int end = main.NewLabel();
  main.PushType(b.s32).Assign(L(1), b.m.Int(b.s32, 5));
  main.Try(Code::kNoLabel, handler, Code::kNoLabel, end);
  main.Pop().PushType(b.str).Assign(L(1), b.m.Str(b.str, "12"));
  main.Calc(calcDiv, V(b.g), b.m.Int(b.s32, 0)).EndTry(tryBlock);
  main.Mark(handler).Calc(calcAdd, L(1), b.m.Int(b.s32, 1));
  b.Print(main, 1, L(1));
  main.EndTry(tryExceptBlock);
  main.Mark(end).Pop().Return();
  b.m.SetMain(b.m.Proc(main));
  return b.m.Build();
}

// The bytes of a SetStackType that retypes the slot below the frame to `type`, then a Return.
std::string RetypeBelowBytes(std::uint32_t type) {
  Code bytes;
  bytes.SetStackType(type, 0xFFFFFFFF).Return();
  return bytes.Bytes();
}

// A callee whose string constant holds the bytes of a SetStackType below the frame: no run reads them
// as an instruction, so the module keeps its typed code; the caller's integer work goes on as made.
std::string RetypeBytesInConstant() {
  Base b;
  std::uint32_t gs = b.m.Var(b.str);
  Code quiet;
  quiet.Assign(V(gs), b.m.Str(b.str, RetypeBelowBytes(b.str))).Return();
  const std::uint32_t quietProc = b.m.Proc(quiet);
  return b.CallerAddingAround(quietProc);
}

// The same callee, but it jumps into its constant, where those bytes run: the caller's slot becomes a
// string behind its back, as in CallerSlotRetyped.
std::string RetypeReachedInsideConstant() {
  Base b;
  std::uint32_t gs = b.m.Var(b.str);
  Code sly;
  const int inside = sly.NewLabel();
  const std::string constant = b.m.Str(b.str, RetypeBelowBytes(b.str)).bytes;
  const std::string head = constant.substr(0, constant.size() - RetypeBelowBytes(b.str).size());
  sly.Jump(inside).Op(opAssign).O(V(gs)).Raw(head).Mark(inside).Raw(RetypeBelowBytes(b.str)).Return();
  const std::uint32_t slyProc = b.m.Proc(sly);
  return b.CallerAddingAround(slyProc);
}

struct HandMade {
  const char* name;
  std::string module;
  const char* log;  // what the reference writes, run plainly
};

std::vector<HandMade> Modules() {
  return {
      {"parameter types differ", ParameterTypesDiffer(), "25\n405\n115\n"},
      {"local retyped", LocalRetyped(), "42\n3\n3\n"},
      // The addition to the retyped slot fails (Type Mismatch) and so does its Print.
      {"caller's slot retyped", CallerSlotRetyped(), "5\n0\n"},
      {"retype bytes in a constant", RetypeBytesInConstant(), "5\n6\n"},
      {"retype reached inside a constant", RetypeReachedInsideConstant(), "5\n0\n"},
      {"reference parameters alias", ReferenceParametersAlias(), "0\n-6\n12\n"},
      // The addition to the string fails (Type Mismatch); the Assign converts it.
      {"string constant pushed", StringConstantPushed(), "57\n"},
      {"comparison that is none", ComparisonThatIsNone(), "3\n"},
      {"try slot replaced", TrySlotReplaced(), "0\n"},
      {"recursion changes argument type", RecursionChangesArgumentType(), "9\n8\n7\n6\n5\n4\n3\n2\n1\n45\n"},
      {"call sites differ in argument type", CallSitesDifferInArgumentType(), "2752\n"},
      {"caller resumes its own code", CallerResumesItsOwnCode(), "892\n"}};
}

TEST(TypedCodeDifferential, HandMadeModulesRunAlike) {
  std::vector<Options> sweep;
  for (int pauseEvery : {0, 1, 2}) {
    Options options;
    options.pauseEvery = pauseEvery;
    options.nativeHostFunctions = false;
    sweep.push_back(options);
  }
  for (std::size_t limit = 6; limit <= 30; limit += 2) {
    Options options;
    options.cellLimit = limit;
    options.nativeHostFunctions = false;
    sweep.push_back(options);
  }
  for (std::uint32_t depth : {1u, 2u, 4u, 7u}) {
    Options options;
    options.callDepthLimit = depth;
    options.outOfMemoryAnywhere = true;
    options.nativeHostFunctions = false;
    sweep.push_back(options);
  }
  for (const auto& [name, module, log] : Modules()) {
    EXPECT_EQ(RunModule(module, true, sweep[0]).log, log) << name;
    int compared = 0;
    for (const Options& options : sweep) {
      bool wasCompared = false;
      EXPECT_EQ(Compare(module, options, &wasCompared), "")
          << name << ", pause every " << options.pauseEvery << ", cell limit " << options.cellLimit
          << ", call depth " << options.callDepthLimit;
      compared += wasCompared;
    }
    EXPECT_GT(compared, 0) << name;
  }
}

// Whether a module may retype its callers' slots is read from the instructions a run can reach: bytes
// that look like such an instruction inside a constant do not count, unless a jump lands among them.
TEST(TypedCodeDifferential, RetypeBelowFrameOnlyWhereRunReachesIt) {
  const struct {
    const char* name;
    std::string module;
    bool mayRetype;
  } cases[] = {{"retype bytes in a constant", RetypeBytesInConstant(), false},
               {"retype reached inside a constant", RetypeReachedInsideConstant(), true},
               {"caller's slot retyped", CallerSlotRetyped(), true},
               {"local retyped", LocalRetyped(), false}};
  for (const auto& [name, module, mayRetype] : cases) {
    Executor exec;
    // Only loaded, never run: the imports need not do anything.
    for (const char* import : {"WRITELN", "INTTOSTR"})
      exec.Procs.RegisterProc(import, [](Executor&, RuntimeProc&, CellList&, CellList&) { return false; });
    ASSERT_TRUE(exec.LoadModule(module)) << name;
    EXPECT_EQ(ModuleMayRetypeCallers(exec), mayRetype) << name;
  }
}

}  // namespace
}  // namespace qova::differential
