// qovac as a script author uses it: message lines with their positions, exit codes, the module file
// and the listing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Exit status and both output streams of one qovac run.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

class Qovac : public ::testing::Test {
 protected:
  // One directory per process and test name, made in SetUp and removed in TearDown.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qovac_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs qovac from dir_, so script names stay relative, as s.pas in the expected messages. Both
  // streams go to files that are read back after it exits, and a signal gives status -1.
  ToolRun RunQovac(const std::string& args) {
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    const std::string command = std::string("cd '") + dir_.string() + "' && '" + QOVAC_PATH + "' " + args +
                                " >'" + out.string() + "' 2>'" + err.string() + "'";
    ToolRun r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  fs::path dir_;
};

// Messages go to standard output as name:line:column, counted from 1. LF, CR LF and a lone CR each
// end a line, as the first three cases give the same position. Errors give status 1, hints alone
// 0, and standard error stays empty. Hints come in the order the compiler reports them, not sorted
// by line.
TEST_F(Qovac, MessagesWithPositions) {
  struct Case {
    const char* bytes;
    int status;
    const char* out;
  } cases[] = {
      {"program p;\nvar\n  x: byte\nbegin end.", 1, "s.pas:4:1: [Error] : Semicolon (';') expected\n"},
      {"program p;\r\nvar\r\n  x: byte\r\nbegin end.", 1, "s.pas:4:1: [Error] : Semicolon (';') expected\n"},
      {"program p;\rvar\r  x: byte\rbegin end.", 1, "s.pas:4:1: [Error] : Semicolon (';') expected\n"},
      // Columns count bytes of the CP1251 text: the six letters of a UTF-8 comment are six bytes.
      {"{ \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 } var v byte; begin end.", 1,
       "s.pas:1:18: [Error] : colon (':') expected\n"},
      {"var v: byte;\nfunction f: byte; begin end;\nbegin end.", 0,
       "s.pas:2:10: [Hint] : Variable 'RESULT' never used\ns.pas:1:12: [Hint] : Variable 'V' never used\n"},
      {"begin 'abc\nend.", 1, "s.pas:1:7: [Error] : String error\ns.pas:1:7: [Error] : Unexpected end of file\n"},
      {"", 1, "s.pas:1:1: [Error] : Unexpected end of file\n"},
      // Scripts may be units, as the bot accepts them.
      {"unit u; end.", 0, ""},
  };
  // Each case rewrites s.pas before qovac runs.
  for (const Case& c : cases) {
    Write("s.pas", c.bytes);
    ToolRun r = RunQovac("s.pas");
    EXPECT_EQ(r.status, c.status) << c.bytes;
    EXPECT_EQ(r.out, c.out) << c.bytes;
    EXPECT_EQ(r.err, "") << c.bytes;
  }
}

// An empty program makes a 38-byte module holding one procedure, whose single byte of code,
// Return, sits at offset 37.
TEST_F(Qovac, WritesAndListsTheModule) {
  Write("s.pas", "begin end.");
  ToolRun r = RunQovac("-o s.mod --dump s.pas");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Slurp(dir_ / "s.mod").size(), 38u);
  EXPECT_NE(r.out.find("procedures: 1\n  0: script, code at 37, 1 bytes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("code of procedure 0:\n  0000  Return\n"), std::string::npos) << r.out;

  // No module is written for a script with an error.
  Write("bad.pas", "begin");
  r = RunQovac("-o bad.mod bad.pas");
  EXPECT_EQ(r.status, 1);
  // The failed compile must leave no module file behind.
  EXPECT_FALSE(fs::exists(dir_ / "bad.mod"));
}

// The listing numbers the types, names exports with their declaration text, and shows globals as g
// followed by the index, with their type number.
TEST_F(Qovac, ListingShowsLocalsAndProcedures) {
  Write("s.pas", "var g: string; procedure p; export; var a: byte; begin end; begin end.");
  ToolRun r = RunQovac("--dump s.pas");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("types: 2\n  0: String\n  1: U8\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("export 'P' declaration ''"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("variables: 1\n  g0: type 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("code of procedure 1:\n  0000  PushType type 1\n  0005  Return\n"), std::string::npos)
      << r.out;
}

// Each statement's source line stands before its first instruction.
TEST_F(Qovac, ListingShowsTheSourceOfEachStatement) {
  // In the listing each source line appears as "; N:" and its text, indented past the address
  // column.
  Write("s.pas", "var a: byte;\nbegin\n  a := 1;\n  if a = 1 then\n    a := 2;\nend.");
  ToolRun r = RunQovac("--dump s.pas");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("code of procedure 0:\n        ; 3:   a := 1;\n  0000  Assign g0"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("        ; 4:   if a = 1 then\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("        ; 5:     a := 2;\n"), std::string::npos) << r.out;
}

// Only a build with the bot's declarations knows DataReceived, mes and IntToStr; the listing then
// names each import.
TEST_F(Qovac, ChecksAgainstTheBotsDeclarations) {
#if !QOVAC_BOT_DECLARATIONS
  GTEST_SKIP() << "built without the bot core";
#endif
  Write("s.pas", "var s: string;\nbegin s := DataReceived; mes('main', IntToStr(Length(s))); end.");
  ToolRun r = RunQovac("--dump s.pas");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("import 'MES' data hex"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("import 'INTTOSTR'\n"), std::string::npos) << r.out;

  // An external declaration whose library is not known is refused with status 1, and the message
  // text after the colon is empty.
  Write("s.pas", "procedure Beep(f: longint); external 'nothing here';\nbegin end.");
  r = RunQovac("s.pas");
  EXPECT_EQ(r.status, 1);
  // The refusal comes after the bridge's own reason, at the token after the declaration.
  EXPECT_NE(r.out.find("s.pas:2:1: [Error] : \n"), std::string::npos) << r.out;
}

// Usage and file errors exit 2, with nothing on standard output and the reason on standard error;
// so does a module path that cannot be written.
TEST_F(Qovac, UsageAndFileErrors) {
  ToolRun r = RunQovac("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: qovac"), std::string::npos);

  struct Case {
    const char* args;
    const char* err;
  } cases[] = {
      {"", "no script given"},
      {"--frobnicate s.pas", "unknown option --frobnicate"},
      {"-o m.mod a.pas b.pas", "-o takes one script"},
      {"- -", "standard input (-) can be read once"},
      {"-o", "-o needs OUT"},
      {"missing.pas", "cannot read missing.pas"},
  };
  for (const Case& c : cases) {
    r = RunQovac(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }

  Write("s.pas", "begin end.");
  // The directory in the output path does not exist.
  r = RunQovac("-o no/such/dir/s.mod s.pas");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

// Several scripts in one run, standard input among them: each keeps its own name in its messages, and
// the worst outcome is the exit status.
TEST_F(Qovac, SeveralScriptsAndStandardInput) {
  // good.pas prints nothing, and the script read from - is named <stdin> in its messages.
  Write("good.pas", "begin end.");
  Write("bad.pas", "begin x := 1; end.");
  Write("in.txt", "var v byte; begin end.");
  ToolRun r = RunQovac("good.pas bad.pas - < in.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "bad.pas:1:7: [Error] : Unknown identifier 'x'\n"
            "<stdin>:1:7: [Error] : colon (':') expected\n")
      << r.out;

  // The missing file raises the status to 2, above the 1 for bad.pas, and the scripts after it are
  // still compiled.
  r = RunQovac("good.pas missing.pas bad.pas");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("bad.pas:1:7"), std::string::npos) << "the scripts after a missing one are checked";
}

}  // namespace
