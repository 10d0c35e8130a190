#include "engine/exec/exact_double.h"

namespace qova {

namespace {

bool DetectFma() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  // This may run before the library's own start-up code has read the CPU's features.
  __builtin_cpu_init();
  // Set only where the system saves the AVX registers too.
  return __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

template <std::uint8_t kOperation>
[[gnu::target("fma"), gnu::always_inline]] inline double RoundedWithFma(double a, double b) {
  double r;
  return RoundedByFma<kOperation>(a, b, r) ? r : RoundedByX87<kOperation>(a, b);
}

}  // namespace

namespace exact_double_detail {
bool fmaRouteActive = DetectFma();
}  // namespace exact_double_detail

SplitReal::SplitReal(Extended v) : value(v), hi(static_cast<double>(v)) {
  const Extended magnitude = v < 0 ? -v : v;
  if (!(magnitude >= 0x1p-500L && magnitude <= 0x1p500L)) return;
  // Extended's 64 bits less the 53 of hi leave at most 11 for lo, which a Double holds.
  lo = static_cast<double>(v - hi);
  split = true;
  // The reciprocal within about 2^-64, refined once: with rho = 1 - v * h, 1 / v is h / (1 - rho) =
  // h + h * rho + O(rho^2), and rho is below 2^-52. fma from the C library is exact with or without
  // the instruction; this runs once per constant.
  const double h = static_cast<double>(1.0L / v);
  const double rho = std::fma(-lo, h, std::fma(-hi, h, 1.0));
  inverseHi = h;
  inverseLo = h * rho;
}

bool CpuHasFma() {
  static const bool has = DetectFma();
  return has;
}

bool SetFmaRoute(bool on) {
  exact_double_detail::fmaRouteActive = on && CpuHasFma();
  return exact_double_detail::fmaRouteActive;
}

[[gnu::target("fma")]] double RoundedDoubleByFma(std::uint8_t operation, double a, double b) {
  switch (operation) {
    case calcAdd: return RoundedWithFma<calcAdd>(a, b);
    case calcSub: return RoundedWithFma<calcSub>(a, b);
    case calcMul: return RoundedWithFma<calcMul>(a, b);
    default: return RoundedWithFma<calcDiv>(a, b);
  }
}

double RoundedDoubleByX87(std::uint8_t operation, double a, double b) {
  switch (operation) {
    case calcAdd: return RoundedByX87<calcAdd>(a, b);
    case calcSub: return RoundedByX87<calcSub>(a, b);
    case calcMul: return RoundedByX87<calcMul>(a, b);
    default: return RoundedByX87<calcDiv>(a, b);
  }
}

}  // namespace qova
