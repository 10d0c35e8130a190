// The compiler's declaration records: what a script and the host declare during one compile.
//
// Two numbering spaces of types run through these records. A `Types` number is an index into the
// compiler's `Types` (every type known to the compile, in declaration order); a `UsedTypes` number is an
// index into `UsedTypes` (the types the module needs, in order of first use), and so the module's type
// index. Host declarations, constants and CONST expressions use `Types` numbers; variables, parameters and
// everything that reaches the module use `UsedTypes` numbers. `UseType` maps the first to the second.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/format/module_format.h"

namespace qova {

// Base codes that exist only inside the compiler. The writer maps each to a module code.
inline constexpr uint8_t tcEnum = 129;     // written as 1, 3 or 5 by its highest ordinal
inline constexpr uint8_t tcProcPtr = 130;  // a procedure number at run time: written as 5
inline constexpr uint8_t tcChar = 254;     // written as 1
inline constexpr uint8_t tcAlias = 255;    // another name for a type; never written

inline constexpr int32_t kNoType = -1;

// A compile-time value: a type number and the value bytes in the module's little-endian layout
// (1, 2, 4, 8 or 10 bytes by base code; the characters themselves for strings).
struct ConstValue {
  int32_t type = kNoType;
  std::string value;
};

struct RecordField {
  uint32_t nameHash = 0;
  std::string name;  // uppercased
  // Sum of the slot counts of the fields before this one: the flat field index at run time.
  uint32_t slotOffset = 0;
  // A `Types` number until the record is used, a `UsedTypes` number after.
  int32_t fieldType = kNoType;
};

struct ProcPointerType {
  std::string declaration;  // declaration string of the procedure type
};

struct TypeDecl {
  uint32_t nameHash = 0;
  std::string name;  // uppercased; empty for anonymous types
  uint8_t baseType = 0;
  int32_t declPos = -1;  // byte offset in the script; -1 for compiler and host types
  bool used = false;     // in `UsedTypes`
  // Elementary slots a value occupies: the sum over the fields for a record, 0 for an alias declared
  // in a TYPE section, 1 otherwise.
  uint32_t slotCount = 1;
  std::vector<RecordField> fields;  // records only
  // By base code: array: element type number (`Types` until used, `UsedTypes` after); enumeration:
  // highest ordinal; string: 1 for PCHAR; all others 0.
  int32_t extension = 0;
  TypeDecl* aliasTarget = nullptr;          // tcAlias only
  std::optional<ProcPointerType> procType;  // tcProcPtr only
};

// A procedure the script may call but does not define: a host function, a library routine, or an
// external-library procedure accepted by the external-declaration hook.
struct ImportedProc {
  uint32_t nameHash = 0;
  std::string name;         // uppercased
  std::string declaration;  // `Types` numbers until first called, then `UsedTypes` numbers
  bool exportName = true;   // the module carries the name
  std::string importData;   // call description, copied unchanged into the module
};

// Procedure table entries begin with a kind: a script procedure, or a reference to a registered one.
inline constexpr uint8_t kProcEntryReference = 0;
inline constexpr uint8_t kProcEntryScript = 1;

struct ProcEntry {
  explicit ProcEntry(uint8_t entryKind) : kind(entryKind) {}
  virtual ~ProcEntry() = default;
  const uint8_t kind;
};

struct ProcRef : ProcEntry {
  explicit ProcRef(ImportedProc* target) : ProcEntry(kProcEntryReference), imported(target) {}
  ImportedProc* imported;  // owned by `Imports`
};

// A local variable or a temporary (empty name) of a script procedure.
struct LocalVar {
  uint32_t nameHash = 0;
  std::string name;
  int32_t type = kNoType;  // `UsedTypes` number
  bool used = false;
  uint32_t declPos = 0;
};

// A label of a procedure. `position` is the code position once placed.
inline constexpr uint32_t kLabelNotPlaced = 0xFFFFFFFF;
struct Label {
  uint32_t position = kLabelNotPlaced;
  uint32_t nameHash = 0;
  std::string name;  // uppercased
};

// A GOTO waiting for its displacement: the code position just after its `Jump` placeholder, and the
// index of its target in the procedure's labels.
struct LabelRef {
  uint32_t position = 0;
  uint32_t labelIndex = 0;
};

// Export modes of a script procedure.
inline constexpr uint8_t kExportNone = 0;
inline constexpr uint8_t kExportByName = 1;          // EXPORT directive
inline constexpr uint8_t kExportWithDeclaration = 2;  // its address was taken

struct ProcDecl : ProcEntry {
  ProcDecl() : ProcEntry(kProcEntryScript) {}
  bool forward = false;  // declared FORWARD, body not yet seen
  std::string code;
  uint32_t nameHash = 0;
  std::string declaration;  // `UsedTypes` numbers; "-1" without result and parameters
  std::string name;         // uppercased; the main block is "!MAIN"
  // Declared locals in declaration order, then the temporaries that are alive.
  std::vector<LocalVar> locals;
  uint32_t declPos = 0;
  uint32_t outputPos = 0;  // where its table entry starts in the module
  bool resultUsed = false;
  uint8_t exportMode = kExportNone;
  std::vector<Label> labels;
  std::vector<LabelRef> labelRefs;
};

struct GlobalVar {
  uint32_t nameHash = 0;
  std::string name;
  int32_t type = kNoType;  // `UsedTypes` number
  bool used = false;
  uint32_t declPos = 0;
};

struct ConstDecl {
  uint32_t nameHash = 0;
  std::string name;
  ConstValue value;  // type is a `Types` number
};

}  // namespace qova
