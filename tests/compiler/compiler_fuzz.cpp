// Fuzz target: any text must compile or fail with messages, never crash or hang, and every module the
// compiler writes must decode cleanly instruction by instruction. The module listing is fed the raw
// bytes as well.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.h"
#include "tools/qovac/module_dump.h"

namespace {

bool DeclareLibrary(qova::Compiler& c, const std::string& unit) {
  if (unit != "SYSTEM") return unit == "EXTRA";
  for (const char* text : {
           "function StrGet(var S: String; I: Integer): Char;",
           "procedure StrSet(c: Char; I: Integer; var s: String);",
           "procedure mes(ch, text: string);",
           "function IntToStr(i: Longint): string;",
           "function Length(s: string): Longint;",
           "procedure Writeln(s: string);",
       })
    c.DeclareFunction(text);
  if (qova::ImportedProc* p = c.DeclareFunction("procedure SetArrayLength(var arr; count: Integer);"))
    p->declaration += " !ARR -1";
  c.DeclareTypeFromText("TStrings", "array of string");
  c.DeclareConstantOfType("Pi", "extended")->value.value = std::string("\x35\xC2\x68\x21\xA2\xDA\x0F\xC9\x00\x40", 10);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The listing must survive any bytes, not only modules this compiler wrote.
  qova::DumpModule(std::string_view(reinterpret_cast<const char*>(data), size));

  qova::Compiler compiler;
  compiler.AcceptUnitHeader = size > 0 && (data[0] & 1);
  compiler.OnUseUnit = DeclareLibrary;
  compiler.OnExternalDeclaration = [](qova::Compiler& c, const std::string& name,
                                      const std::string& decl,
                                      const std::string& text) -> std::unique_ptr<qova::ImportedProc> {
    if (text.rfind("dll:", 0) != 0) {
      c.ReportError(qova::errCustom, "Invalid External");
      return nullptr;
    }
    auto p = std::make_unique<qova::ImportedProc>();
    p->name = name;
    p->declaration = decl;
    p->importData = text;
    p->exportName = false;
    return p;
  };
  const bool ok = compiler.Compile(std::string_view(reinterpret_cast<const char*>(data), size));
  for (uint32_t i = 0; i < compiler.MessageCount(); ++i) qova::MessageToString(*compiler.GetMessage(i));
  std::string module;
  if (ok != compiler.GetModule(module)) std::abort();
  if (ok) {
    int faults = 0;
    qova::DumpModule(module, &faults);
    if (faults != 0) std::abort();
  }
  return 0;
}
