// The engine string: the scripts' STRING and PCHAR storage.
//
// A string is referenced by one pointer to its first byte. Just before that byte sits a header with the
// reference count and the length; just after the last byte sits a zero byte, so the same pointer can be
// handed to C code as a `const char*`. The empty string is the null pointer and owns nothing. Copies
// share the bytes and only bump the count; a writer makes its reference unique first.
//
// Value cells, record images and native calls all hold raw references (`char*`). Code that keeps one
// for a while uses `EngineString`, which does the counting for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

struct StringHeader {
  std::size_t RefCount;
  std::size_t Length;
};

// Longest string the engine builds. A longer result raises std::bad_alloc, which the interpreter
// reports as "Out Of Memory"; a script that doubles a string in a loop thus stops instead of taking
// the machine down. Process-wide; the fuzzer lowers it. Strings also count against the memory budget
// of the run in progress on their thread (memory_manager.h), which raises the same.
std::size_t EngineStringLimit();
void SetEngineStringLimit(std::size_t limit);
// Raises std::bad_alloc when a string of `length` bytes could not be made: beyond the limit above, or
// beyond what the memory budget of the run in progress has left (CurrentMemoryBudget). Routines that
// build a long result elsewhere first check with this, so that a refused string costs nothing.
void EngineStringCheckLength(std::size_t length);

// What a string of `length` bytes costs against the memory budget: its header, its bytes and the zero.
inline std::size_t EngineStringFootprint(std::size_t length) { return sizeof(StringHeader) + length + 1; }

// A new reference with count 1 holding a copy of the bytes; null for an empty text.
char* EngineStringNew(std::string_view text);
// A new reference with count 1 and `length` bytes of undefined content (zero-terminated); null for 0.
char* EngineStringAlloc(std::size_t length);

inline StringHeader* EngineStringHeader(const char* s) {
  return reinterpret_cast<StringHeader*>(const_cast<char*>(s)) - 1;
}
inline std::size_t EngineStringLength(const char* s) { return s ? EngineStringHeader(s)->Length : 0; }
inline std::string_view EngineStringView(const char* s) {
  return s ? std::string_view(s, EngineStringHeader(s)->Length) : std::string_view();
}
// A zero-terminated text for C code: the string itself, or "" for the null reference.
inline const char* EngineStringCStr(const char* s) { return s ? s : ""; }

inline void EngineStringAddRef(const char* s) {
  if (s) ++EngineStringHeader(s)->RefCount;
}
// Drops one reference; the last one frees the bytes. Null is ignored.
void EngineStringRelease(const char* s);

// `*ref` := s, counting both: the helpers host functions use to fill a result cell through the
// address of its reference.
void EngineStringAssign(char** ref, const char* s);
void EngineStringSet(char** ref, std::string_view text);
// Makes `*ref` the only holder of its bytes (copying when shared) and returns it for writing.
char* EngineStringUnique(char** ref);
// Changes the length, keeping the leading bytes; added bytes are zero. Length 0 gives null.
void EngineStringSetLength(char** ref, std::size_t length);
// `*ref` := `*ref` + text.
void EngineStringAppend(char** ref, std::string_view text);

// Owning handle for one reference.
class EngineString {
 public:
  EngineString() = default;
  explicit EngineString(std::string_view text) : ref_(EngineStringNew(text)) {}
  // Takes over a reference the caller already counted.
  static EngineString Adopt(char* ref) {
    EngineString s;
    s.ref_ = ref;
    return s;
  }
  // Shares a reference held elsewhere.
  static EngineString Share(const char* ref) {
    EngineStringAddRef(ref);
    return Adopt(const_cast<char*>(ref));
  }
  EngineString(const EngineString& other) : ref_(other.ref_) { EngineStringAddRef(ref_); }
  EngineString(EngineString&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
  EngineString& operator=(const EngineString& other) {
    EngineStringAssign(&ref_, other.ref_);
    return *this;
  }
  EngineString& operator=(EngineString&& other) noexcept {
    if (this != &other) {
      EngineStringRelease(ref_);
      ref_ = other.ref_;
      other.ref_ = nullptr;
    }
    return *this;
  }
  ~EngineString() { EngineStringRelease(ref_); }

  const char* Ref() const { return ref_; }
  // Gives up the reference without releasing it.
  char* Detach() {
    char* r = ref_;
    ref_ = nullptr;
    return r;
  }
  std::size_t Size() const { return EngineStringLength(ref_); }
  bool Empty() const { return ref_ == nullptr; }
  std::string_view View() const { return EngineStringView(ref_); }
  std::string Str() const { return std::string(View()); }

 private:
  char* ref_ = nullptr;
};

}  // namespace qova
