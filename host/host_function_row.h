// One row of the host function table (host_functions.cpp): the Pascal declaration scripts compile
// against and the C++ function that runs, checked against each other while the bot compiles.
//
// The C++ function takes the run's context first, then the declared parameters in order, as the native
// call bridge would pass them; a string result is stored through one more, hidden, last parameter:
//
//   Pascal                       C++
//   integer, longint parameter   std::int32_t
//   string parameter             const char*  (the engine string reference: null when empty; read it
//                                              with NativeStringView)
//   integer, longint result      returns std::int32_t
//   string result                void, and a last char** (fill it with SetNativeString)
//
//   Row<&Mes>("procedure mes(ch,text: string);")   void Mes(RunContext&, const char*, const char*)
//
// A row whose types disagree does not compile ("DeclarationDoesNotMatchTheFunction"). A chat command's
// row names no C++ function: ChatRow finds its layout by the declared name and checks the parameters
// against the layout's arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/exec/exec.h"
#include "engine/exec/stack_access.h"
#include "host/chat_command_layouts.h"
#include "host/run_context.h"

namespace qova {

// How the compiler learns of a host function.
enum class Declared : std::uint8_t {
  kNative,  // with its call description as import data, the way native host functions always were
  kPlain,   // as a bare import (Writeln and Readln, whose modules have always been compiled so)
};

struct HostFunctionRow {
  const char* declaration;
  HostProcHandler handler;
  const void* data = nullptr;  // handed to the handler as the procedure's Ext2
  Declared declared = Declared::kNative;
};

namespace host_row {

enum class ValueKind : std::uint8_t { kNone, kInteger, kString, kUnsupported };

struct Shape {
  static constexpr std::size_t kMaxParams = 16;
  ValueKind params[kMaxParams] = {};
  std::size_t count = 0;
  ValueKind result = ValueKind::kNone;
  bool parsed = false;
};

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
constexpr bool SameWord(std::string_view a, std::string_view b) { return chat::SameNameIgnoringCase(a, b); }

// Reads the declarations the table holds: "procedure|function Name[(a, b: type; c: type)][: type][;]".
class DeclarationReader {
 public:
  constexpr explicit DeclarationReader(std::string_view text) : text_(text) {}

  constexpr Shape Read() {
    Shape shape;
    const std::string_view head = Word();
    const bool isFunction = SameWord(head, "function");
    if (!isFunction && !SameWord(head, "procedure")) return shape;
    if (Word().empty()) return shape;
    if (Take('(')) {
      do {
        std::size_t names = 0;
        do {
          const std::string_view name = Word();
          if (name.empty() || SameWord(name, "var") || SameWord(name, "const") || SameWord(name, "out"))
            return shape;
          ++names;
        } while (Take(','));
        if (!Take(':')) return shape;
        const ValueKind kind = Type(Word());
        for (std::size_t i = 0; i < names; ++i) {
          if (shape.count == Shape::kMaxParams) return shape;
          shape.params[shape.count++] = kind;
        }
      } while (Take(';'));
      if (!Take(')')) return shape;
    }
    if (isFunction) {
      if (!Take(':')) return shape;
      shape.result = Type(Word());
    }
    Take(';');
    Spaces();
    shape.parsed = at_ == text_.size();
    return shape;
  }

  // The declared name, as written.
  constexpr std::string_view Name() {
    Word();
    return Word();
  }

 private:
  static constexpr ValueKind Type(std::string_view word) {
    if (SameWord(word, "string")) return ValueKind::kString;
    if (SameWord(word, "integer") || SameWord(word, "longint")) return ValueKind::kInteger;
    return ValueKind::kUnsupported;
  }
  constexpr void Spaces() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  constexpr std::string_view Word() {
    Spaces();
    const std::size_t start = at_;
    while (at_ < text_.size() && IsWordChar(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  constexpr bool Take(char c) {
    Spaces();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The C++ side: how each parameter type is read from the executor's stack.
template <typename T>
struct Param {
  static constexpr ValueKind kKind = ValueKind::kUnsupported;
};
template <>
struct Param<std::int32_t> {
  static constexpr ValueKind kKind = ValueKind::kInteger;
  static std::int32_t Read(const CellList& stack, std::uint32_t index) { return GetStackInt(stack, index); }
};
template <>
struct Param<const char*> {
  static constexpr ValueKind kKind = ValueKind::kString;
  static const char* Read(const CellList& stack, std::uint32_t index) { return GetStackStringRef(stack, index); }
};

template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(RunContext&, A...)> {
  using Arguments = std::tuple<A...>;
  static constexpr std::size_t kCount = sizeof...(A);
  static constexpr bool kStringResult = [] {
    if constexpr (kCount == 0) {
      return false;
    } else {
      return std::is_void_v<R> && std::is_same_v<std::tuple_element_t<kCount - 1, Arguments>, char**>;
    }
  }();
  static constexpr std::size_t kParams = kCount - (kStringResult ? 1 : 0);

  static constexpr Shape Of() {
    Shape shape;
    shape.parsed = true;
    shape.count = kParams;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((shape.params[I] = Param<std::tuple_element_t<I, Arguments>>::kKind), ...);
    }(std::make_index_sequence<kParams>());
    if constexpr (kStringResult)
      shape.result = ValueKind::kString;
    else if constexpr (std::is_same_v<R, std::int32_t>)
      shape.result = ValueKind::kInteger;
    else if constexpr (!std::is_void_v<R>)
      shape.result = ValueKind::kUnsupported;
    return shape;
  }
};

constexpr bool Matches(const Shape& declared, const Shape& cpp) {
  if (!declared.parsed || !cpp.parsed || declared.count != cpp.count || declared.result != cpp.result ||
      declared.result == ValueKind::kUnsupported)
    return false;
  for (std::size_t i = 0; i < declared.count; ++i)
    if (declared.params[i] != cpp.params[i] || declared.params[i] == ValueKind::kUnsupported) return false;
  return true;
}

// Not constexpr: reaching it while a row is checked stops the compile with its name in the message.
inline void DeclarationDoesNotMatchTheFunction() {}
inline void NoChatCommandOfThatName() {}

// The run's context: the one the procedure was registered with, or else the executor's (the bot
// registers its host functions once and gives each run's executor its context).
inline RunContext* ContextOf(const Executor& exec, const RuntimeProc& proc) {
  return proc.Ext1 ? reinterpret_cast<RunContext*>(proc.Ext1) : static_cast<RunContext*>(exec.HostData);
}

// The host procedure of a row: reads the arguments where the executor leaves them (the first just below
// the result, or on top), calls the function, stores its result. A function that runs out of memory (a
// value beyond the run's memory budget: getsql of a huge BLOB, tohex of a huge text) ends with "Out Of
// Memory" as the script's own code would; one that throws anything else fails the call, as a native
// call does.
template <auto F>
bool Call(Executor& exec, RuntimeProc& proc, CellList&, CellList& stack) {
  using S = Signature<decltype(F)>;
  constexpr std::uint32_t kEntries = S::kParams + (S::Of().result == ValueKind::kNone ? 0 : 1);
  const std::uint32_t height = stack.Count();
  if (height < kEntries) return false;
  const std::uint32_t first = height - 1 - (kEntries - S::kParams);
  RunContext* context = ContextOf(exec, proc);
  if (context == nullptr) return false;
  try {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      using Args = typename S::Arguments;
      RunContext& run = *context;
      if constexpr (S::kStringResult) {
        Cell* result = stack.GetItem(height - 1);
        if (result == nullptr || result->Base() != tcString) return false;
        F(run, Param<std::tuple_element_t<I, Args>>::Read(stack, first - I)..., &result->Data.Str);
      } else if constexpr (S::Of().result == ValueKind::kInteger) {
        const std::int32_t value = F(run, Param<std::tuple_element_t<I, Args>>::Read(stack, first - I)...);
        SetStackInt(stack, height - 1, value);
      } else {
        F(run, Param<std::tuple_element_t<I, Args>>::Read(stack, first - I)...);
      }
      return true;
    }(std::make_index_sequence<S::kParams>());
  } catch (const std::bad_alloc&) {
    exec.ReportError(erOutOfMemory);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The host procedure of every chat command: its arguments as the command's row says, sent through the
// run's chat commands (none: dropped).
bool CallChatCommand(Executor& exec, RuntimeProc& proc, CellList& globals, CellList& stack);

constexpr Shape ShapeOfChatCommand(const chat::Command& command) {
  Shape shape;
  shape.parsed = true;
  shape.count = command.ArgumentCount();
  for (std::size_t i = 0; i < shape.count; ++i)
    shape.params[i] = command.ArgumentKind(i) == chat::FieldKind::kInt ? ValueKind::kInteger : ValueKind::kString;
  return shape;
}

}  // namespace host_row

// A host function: its declaration and the C++ function that runs it.
template <auto F>
consteval HostFunctionRow Row(const char* declaration, Declared declared = Declared::kNative) {
  using S = host_row::Signature<decltype(F)>;
  if (!host_row::Matches(host_row::DeclarationReader(declaration).Read(), S::Of()))
    host_row::DeclarationDoesNotMatchTheFunction();
  return {declaration, &host_row::Call<F>, nullptr, declared};
}

// A chat command's host function: its declaration; the command is the row of chat_command_layouts.h
// with the declared name.
consteval HostFunctionRow ChatRow(const char* declaration) {
  const chat::Command* command = chat::FindCommand(host_row::DeclarationReader(declaration).Name());
  if (command == nullptr) {
    host_row::NoChatCommandOfThatName();
    return {};
  }
  if (!host_row::Matches(host_row::DeclarationReader(declaration).Read(), host_row::ShapeOfChatCommand(*command)))
    host_row::DeclarationDoesNotMatchTheFunction();
  return {declaration, &host_row::CallChatCommand, command, Declared::kNative};
}

}  // namespace qova
