// ProcRegistry: the host procedures an executor binds a module's imports to.
//
// A host registers each procedure under the name the compiler writes for the import (upper case, at most
// 255 bytes, matched byte for byte), and resolvers for imports without a name (such as "dll:...") under
// the prefix of their declaration. A registry may stand on a base registry that it offers after its
// own: a host that makes one executor per run registers what every run shares once, in a registry it
// keeps, and only what belongs to the run (procedures bound to the run's context) in each executor's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/exec/values.h"
#include "engine/front/pointer_list.h"

namespace qova {

class Executor;
struct RuntimeProc;
struct RegisteredProc;

using CellList = TypedList<Cell>;

using HostProcHandler = bool (*)(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);
// Binds an import without a name (from its declaration, such as "dll:..."); true when it did.
using SpecialProcHandler = bool (*)(Executor& exec, RuntimeProc& proc, std::uintptr_t userData);
// Called for a registered procedure when its registry is destroyed.
using RegisteredProcCleanup = void (*)(RegisteredProc& proc);

// A host procedure offered by name.
struct RegisteredProc {
  std::string Name;
  std::uint32_t NameHash = 0;
  HostProcHandler Handler = nullptr;
  RegisteredProcCleanup Cleanup = nullptr;
  std::uintptr_t Ext1 = 0;
  std::uintptr_t Ext2 = 0;
};

// A resolver for imports without a name, chosen by the prefix of their declaration before ":".
struct SpecialProc {
  SpecialProcHandler Handler = nullptr;
  std::uint32_t NameHash = 0;
  std::string Name;  // empty: offered every declaration
  std::uintptr_t UserData = 0;
};

class ProcRegistry {
 public:
  ProcRegistry() = default;
  ProcRegistry(const ProcRegistry&) = delete;
  ProcRegistry& operator=(const ProcRegistry&) = delete;
  // Calls the cleanup of every procedure that has one, in registration order.
  ~ProcRegistry();

  // Null (and nothing added) when a procedure of that name exists already, here or in the base; names
  // are cut to 255 bytes.
  RegisteredProc* RegisterProc(std::string_view name, HostProcHandler handler, std::uintptr_t ext1 = 0,
                               std::uintptr_t ext2 = 0);
  void RegisterSpecialProc(std::string_view name, SpecialProcHandler handler, std::uintptr_t userData = 0);
  // Offers, after this registry's own procedures, what `base` offers. The base must not change while
  // executors bind to it; its special procedures are called with the executor that binds the import.
  void SetBase(std::shared_ptr<const ProcRegistry> base) {
    base_ = std::move(base);
    ++version_;
  }
  const ProcRegistry* Base() const { return base_.get(); }
  // Whether procedures were registered here (not counting the base's).
  bool HasOwnProcs() const { return !byName_.empty(); }
  // Which registry this is, never reused by another, and how often what it binds has changed: a module
  // image keeps the imports it bound against a registry under both (module_image.h).
  std::uint64_t Id() const { return id_; }
  std::uint64_t Version() const { return version_; }

  // The procedure registered here or in the base under `name`, or null.
  const RegisteredProc* Find(std::string_view name) const;
  // Binds an import of `binder`'s module: by its name, or, without a name, through the special
  // procedures for the prefix of its declaration (the latest registered asked first, the base's after
  // this registry's own). False when nothing binds it.
  bool Bind(Executor& binder, RuntimeProc& proc) const;
  // Binds an import that has a name, as Bind does; false when nothing here or in the base has it.
  bool BindByName(RuntimeProc& proc) const;

  std::vector<std::unique_ptr<RegisteredProc>> RegisteredProcs;  // in registration order
  std::vector<SpecialProc> SpecialProcs;

 private:
  bool BindBySpecialProc(Executor& binder, RuntimeProc& proc, std::string_view prefix) const;

  std::unordered_map<std::string_view, RegisteredProc*> byName_;  // keys are the procs' Names
  std::shared_ptr<const ProcRegistry> base_;
  const std::uint64_t id_ = NextId();
  std::uint64_t version_ = 0;
  static std::uint64_t NextId();
};

}  // namespace qova
