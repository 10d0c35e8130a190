// Exact module bytes for small programs: header, type table with the compile-time codes mapped,
// procedure entries of every kind, variable table, and the patched code offsets.
#include <gtest/gtest.h>

#include "tests/compiler/compile_helpers.h"

namespace qova::test {
namespace {

TEST(ModuleWriter, SmallestProgramIs38Bytes) {
  // The module is a 28-byte header with no types or variables, then one 9-byte main entry (a zero
  // byte, code offset 37, code length 1), then the single Return byte 0x09: 28 + 9 + 1 = 38 bytes.
  const std::string expected = Header(0, 1, 0) + '\0' + U32(37) + U32(1) + '\x09';
  // Empty statements and a program header add nothing to the module.
  for (const char* text : {"begin end.", "BEGIN ; ; END.", "program p; begin end."}) {
    CompileResult r = Compile(text);
    ASSERT_TRUE(r.ok) << text;
    EXPECT_EQ(r.module, expected) << text;
  }
}

TEST(ModuleWriter, TypeTableMapsCompilerCodesAndReusesAnonymousArrays) {
  CompileResult r = Compile(
      "var c: char; e: (a0, a1); p: pchar; r: record n: longint; s: string; end;\r\n"
      "    x: array of integer; y: array of integer;\r\nbegin end.");
  ASSERT_TRUE(r.ok);
  // Seven entries in order of first use: CHAR, the two-value enumeration (sharing code 0x01 with
  // CHAR), PCHAR, LONGINT and STRING. Then the record, as its code, a field count of 2 and its
  // field types 3 and 4. Then the array, as its code and element type 3.
  const std::string types = std::string("\x01\x01\x0E\x06\x0A", 5) + '\x0B' + U32(2) + U32(3) + U32(4) +
                            '\x0C' + U32(3);
  // The variables refer to types 0, 1, 2, 5, 6 and 6: both "array of integer" variables share one
  // anonymous array entry.
  const std::string vars = U32(0) + '\0' + U32(1) + '\0' + U32(2) + '\0' + U32(5) + '\0' + U32(6) + '\0' +
                           U32(6) + '\0';
  // Code follows the header, the type table, the 9-byte main entry and the variable table, where
  // each variable takes 5 bytes.
  const uint32_t codeAt = 28 + static_cast<uint32_t>(types.size()) + 9 + static_cast<uint32_t>(vars.size());
  EXPECT_EQ(r.module, Header(7, 1, 6) + types + '\0' + U32(codeAt) + U32(1) + vars + '\x09');
}

TEST(ModuleWriter, EnumerationWidthFollowsItsHighestOrdinal) {
  // 256 values reach ordinal 255 and keep the byte-wide code 0x01; 257 values reach 256 and get
  // 0x03. Offset 28, the first byte after the header, is the first type entry's code.
  for (int count : {256, 257}) {
    std::string text = "var e: (";
    for (int i = 0; i < count; ++i) text += (i ? ", v" : "v") + std::to_string(i);
    text += "); begin end.";
    CompileResult r = Compile(text);
    ASSERT_TRUE(r.ok);
    ASSERT_GT(r.module.size(), 28u);
    EXPECT_EQ(r.module[28], count == 256 ? '\x01' : '\x03');
  }
}

TEST(ModuleWriter, ImportAndExportEntries) {
  Compiler compiler;
  // The hook builds an import for every external; a text starting with "dll:" gets no export name.
  compiler.OnExternalDeclaration = [](Compiler&, const std::string& name, const std::string& decl,
                                      const std::string& text) {
    auto proc = std::make_unique<ImportedProc>();
    proc->name = name;
    proc->declaration = decl;
    proc->importData = text;
    proc->exportName = text.rfind("dll:", 0) != 0;  // library procedures carry no name
    return proc;
  };
  CompileResult r = Compile(compiler,
                            "procedure p; external 'dll:x';\r\n"
                            "procedure q; external 'named';\r\n"
                            "procedure r; export; begin end;\r\n"
                            "begin end.");
  ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
  // The four entries are 9 + 11 + 12 + 18 = 50 bytes after the 28-byte header, which puts the main
  // code at 78 and R's at 79. P and Q each start with 0x03 and a one-byte name length (0 and 1),
  // then their length-prefixed text. R is entered with its code offset and length, a
  // four-byte-length name and an empty declaration.
  const std::string procs = '\0' + U32(78) + U32(1) +                                   // !MAIN
                            std::string("\x03\x00", 2) + U32(5) + "dll:x" +             // P
                            std::string("\x03\x01Q", 3) + U32(5) + "named" +           // Q
                            '\x02' + U32(79) + U32(1) + U32(1) + "R" + U32(0);          // R
  // Only the main procedure and R have code, one Return byte each.
  EXPECT_EQ(r.module, Header(0, 4, 0) + procs + "\x09\x09");
}

TEST(ModuleWriter, HostFunctionsEnterOnFirstCallAndTakenAddressesExportTheSignature) {
  Compiler compiler;
  // Every used unit declares two host functions; only mes is ever called.
  compiler.OnUseUnit = [](Compiler& c, const std::string&) {
    c.DeclareFunction("procedure mes(ch, text: string);");
    c.DeclareFunction("procedure unused;");
    return true;
  };
  CompileResult r = Compile(compiler,
                            "type TP = procedure(a: byte; var s: string);\r\n"
                            "var p: TP;\r\n"
                            "procedure q(x: byte; var y: string); begin end;\r\n"
                            "begin mes('a', 'b'); mes('c', 'd'); p := @q end.");
  ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
  ASSERT_GE(r.module.size(), 28u);
  // Bytes 12 to 15 of the header hold the procedure count.
  EXPECT_EQ(r.module.substr(12, 4), U32(3));  // !MAIN, Q, MES: the unused host function stays out
  // MES is entered after a 0x01 byte, with its name's one-byte length 3.
  EXPECT_NE(r.module.find(std::string("\x01\x03MES", 5)), std::string::npos);
  // Q's address is taken: exported with its declaration's types, without parameter names.
  const std::string signature = "-1 @" + std::to_string(0) + " !" + std::to_string(1);
  EXPECT_NE(r.module.find(U32(1) + "Q" + U32(static_cast<uint32_t>(signature.size())) + signature),
            std::string::npos);
}

TEST(ModuleWriter, LocalsGetTheirPushTypePrologue) {
  CompileResult r = Compile("procedure p; var a: string; b: byte; begin end; begin end.");
  ASSERT_TRUE(r.ok);
  // Types: STRING 0, BYTE 1. Entries: !MAIN, P. P's code: PushType 0, PushType 1, Return.
  const std::string code = '\x0B' + U32(0) + '\x0B' + U32(1) + '\x09';
  // Main code sits at 28 + 2 type bytes + 9 + 9 = 48 with length 1, and P's at 49 with 5 + 5 + 1 =
  // 11 bytes.
  const std::string expected = Header(2, 2, 0) + "\x0A\x01" + '\0' + U32(48) + U32(1) + '\0' + U32(49) +
                               U32(11) + '\x09' + code;
  EXPECT_EQ(r.module, expected);
}

}  // namespace
}  // namespace qova::test
