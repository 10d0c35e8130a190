// A small shared library that the bridge tests call through dlopen, as scripts call real libraries.
// Every function has C linkage and takes and returns plain C types.
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {

// Integers of every width: each returns something that shows both the value and its sign survived.
std::uint8_t probe_u8(std::uint8_t v) {
  return static_cast<std::uint8_t>(v + 1);
}
std::int8_t probe_s8(std::int8_t v) {
  return static_cast<std::int8_t>(-v);
}
std::uint16_t probe_u16(std::uint16_t v) {
  return static_cast<std::uint16_t>(v + 1);
}
std::int16_t probe_s16(std::int16_t v) {
  return static_cast<std::int16_t>(-v);
}
std::uint32_t probe_u32(std::uint32_t v) {
  return v + 1;
}
std::int32_t probe_s32(std::int32_t v) {
  return -v;
}
std::int64_t probe_s64(std::int64_t v, std::int32_t factor) {
  return v * factor;
}

// Mixed argument kinds in one call, to show the order of arguments is kept across register classes.
double probe_mix(std::int32_t a, double x, std::int32_t b, float y, long double z, std::int64_t c) {
  return a * 1000.0 + x * 100.0 + b * 10.0 + y + static_cast<double>(z) / 10.0 + static_cast<double>(c);
}
float probe_single(float v) {
  return v / 2;
}
double probe_double(double v) {
  return v * 3;
}
long double probe_extended(long double v) {
  return v / 3;
}

// VAR parameters arrive as the address of the script's value.
void probe_inc(std::int32_t* v) {
  *v += 1;
}
void probe_scale(double* v, std::int32_t factor) {
  *v *= factor;
}
void probe_set_s64(std::int64_t* v) {
  *v = -(std::int64_t{1} << 40);
}
void probe_set_byte(std::uint8_t* v) {
  *v = 200;
}

// Strings: a STRING or PCHAR by value is a pointer to zero-terminated bytes.
// Writes into the text it is given, as C functions that fill a buffer do.
void probe_upcase(char* s) {
  for (; s != nullptr && *s != 0; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}
std::int32_t probe_count(const char* s, char c) {
  std::int32_t n = 0;
  for (; s != nullptr && *s != 0; ++s) n += *s == c;
  return n;
}
const char* probe_greeting(std::int32_t which) {
  static const char* const kTexts[] = {"hello", "world"};
  return which >= 0 && which < 2 ? kTexts[which] : nullptr;
}

// Records are passed as the address of their packed image.
#pragma pack(push, 1)
struct ProbeRecord {
  std::uint8_t small;
  std::int32_t number;
  double real;
  const char* name;
};
#pragma pack(pop)

std::int32_t probe_record_sum(const ProbeRecord* r) {
  return r->small + r->number + static_cast<std::int32_t>(r->real) + probe_count(r->name, 'a');
}
void probe_record_bump(ProbeRecord* r) {
  r->small += 1;
  r->number *= 2;
  r->real = -r->real;
}
// A record of one PCHAR, upcased where it points.
void probe_upcase_rec(char** r) {
  probe_upcase(*r);
}
// Writes a record result through the hidden result argument.
void probe_record_make(std::int32_t n, ProbeRecord* out) {
  out->small = static_cast<std::uint8_t>(n);
  out->number = n * 10;
  out->real = n / 4.0;
}

// Arrays come as the address of their element block and the highest index.
std::int32_t probe_array_sum(const std::int32_t* a, std::int32_t high) {
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i <= high; ++i) sum += a[i];
  return sum;
}
void probe_array_double(std::int32_t* a, std::int32_t high) {
  for (std::int32_t i = 0; i <= high; ++i) a[i] *= 2;
}
void probe_array_negate16(std::int16_t* a, std::int32_t high) {
  for (std::int32_t i = 0; i <= high; ++i) a[i] = static_cast<std::int16_t>(-a[i]);
}
double probe_array_sum_double(const double* a, std::int32_t high) {
  double sum = 0;
  for (std::int32_t i = 0; i <= high; ++i) sum += a[i];
  return sum;
}
std::int32_t probe_array_total_length(const char* const* a, std::int32_t high) {
  std::int32_t total = 0;
  for (std::int32_t i = 0; i <= high; ++i)
    total += a[i] == nullptr ? 0 : static_cast<std::int32_t>(std::strlen(a[i]));
  return total;
}
// Replaces every PCHAR element by a text of its own.
void probe_array_name(const char** a, std::int32_t high) {
  for (std::int32_t i = 0; i <= high; ++i) a[i] = i % 2 == 0 ? "even" : "odd";
}

// Dies the way a wrongly declared function would. Kept out of the sanitizers, which would otherwise stop
// the test at the fault that the bridge is meant to survive.
__attribute__((no_sanitize("address", "undefined"))) std::int32_t probe_fault(std::int32_t v) {
  std::int32_t* volatile nowhere = nullptr;
  return *nowhere + v;
}

// Gives up the way a library does on a failed assertion.
std::int32_t probe_abort(std::int32_t v) {
  if (v != 0) std::abort();
  return v;
}

// Recurses until the stack runs out.
__attribute__((no_sanitize("address", "undefined"), noinline)) std::int32_t probe_recurse(
    std::int32_t depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  return probe_recurse(depth + 1) + frame[0];
}

}  // extern "C"
