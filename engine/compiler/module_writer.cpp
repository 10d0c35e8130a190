// Writes the compiled module from the tables of a successful compile: header, type table, procedure
// table, variable table, then the code of every script procedure, whose offsets are patched in last.
#include "engine/compiler/compiler.h"
#include "engine/compiler/literals.h"

namespace qova {

namespace {

// The module code of a compile-time type.
uint8_t ModuleTypeCode(const TypeDecl& type) {
  switch (type.baseType) {
    case tcChar:
      return tcU8;
    case tcString:
      return type.extension == 1 ? tcPChar : tcString;
    case tcEnum:
      if (static_cast<uint32_t>(type.extension) <= 0xFF) return tcU8;
      if (static_cast<uint32_t>(type.extension) <= 0xFFFF) return tcU16;
      return tcU32;
    case tcProcPtr:
      return tcU32;  // a procedure number at run time
    default:
      return type.baseType;
  }
}

void PatchU32(std::string& out, size_t at, uint32_t value) {
  WriteU32LE(reinterpret_cast<uint8_t*>(&out[at]), value);
}

void AppendName32(std::string& out, const std::string& name) {
  AppendU32(out, static_cast<uint32_t>(name.size()));
  out += name;
}

}  // namespace

void Compiler::WriteModule() {
  std::string& out = Output;
  out.clear();
  out.append(kModuleMagic, sizeof kModuleMagic);
  AppendU32(out, kModuleVersion);
  AppendU32(out, static_cast<uint32_t>(UsedTypes.size()));
  AppendU32(out, static_cast<uint32_t>(Procedures.size()));
  AppendU32(out, static_cast<uint32_t>(Variables.size()));
  uint32_t mainProc = kNoMainProc;
  for (size_t i = 0; i < Procedures.size(); ++i) {
    const ProcDecl* proc = ScriptProcedure(static_cast<int32_t>(i));
    if (proc && proc->name == "!MAIN") {
      mainProc = static_cast<uint32_t>(i);
      break;
    }
  }
  AppendU32(out, mainProc);
  AppendU32(out, 0);  // reserved

  for (const TypeDecl* type : UsedTypes) {
    out += static_cast<char>(ModuleTypeCode(*type));
    if (type->baseType == tcArray) {
      AppendU32(out, static_cast<uint32_t>(type->extension));
    } else if (type->baseType == tcRecord) {
      AppendU32(out, static_cast<uint32_t>(type->fields.size()));
      for (const auto& field : type->fields) AppendU32(out, static_cast<uint32_t>(field.fieldType));
    }
  }

  for (auto& entry : Procedures) {
    if (entry->kind == kProcEntryScript) {
      auto& proc = static_cast<ProcDecl&>(*entry);
      proc.outputPos = static_cast<uint32_t>(out.size());
      const bool exported = proc.exportMode != kExportNone;
      out += static_cast<char>(exported ? kProcFlagsExported : kProcFlagsInternal);
      AppendU32(out, 0);  // code offset, patched below
      AppendU32(out, 0);  // code length, patched below
      if (exported) {
        AppendName32(out, proc.name);
        AppendName32(out, proc.exportMode == kExportWithDeclaration ? ParamSignature(proc.declaration)
                                                                     : std::string());
      }
      continue;
    }
    const ImportedProc& reg = *static_cast<ProcRef&>(*entry).imported;
    // One length byte: longer names are refused when declared; the cut only guards the format.
    const std::string name = reg.name.substr(0, 255);
    if (reg.importData.empty()) {
      out += static_cast<char>(kProcFlagsImportByName);
      out += static_cast<char>(name.size());
      out += name;
    } else {
      out += static_cast<char>(kProcFlagsImportWithData);
      if (reg.exportName) {
        out += static_cast<char>(name.size());
        out += name;
      } else {
        out += '\0';
      }
      AppendName32(out, reg.importData);
    }
  }

  for (const auto& var : Variables) {
    AppendU32(out, static_cast<uint32_t>(var->type));
    out += '\0';  // scripts give their globals no export names
  }

  for (auto& entry : Procedures) {
    if (entry->kind != kProcEntryScript) continue;
    const auto& proc = static_cast<const ProcDecl&>(*entry);
    PatchU32(out, proc.outputPos + 1, static_cast<uint32_t>(out.size()));
    out += proc.code;
    PatchU32(out, proc.outputPos + 5, static_cast<uint32_t>(proc.code.size()));
  }
}

}  // namespace qova
