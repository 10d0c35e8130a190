// The check that pairs a host function's declaration with its C++ function, and the table's rows.
#include "host/host_function_row.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/host_function_table.h"

namespace qova {
namespace {

void TwoTexts(RunContext&, const char*, const char*) {}
std::int32_t Length(RunContext&, const char*) { return 0; }
void Text(RunContext&, std::int32_t, char**) {}
double Real(RunContext&) { return 0; }

template <auto F>
constexpr bool Agrees(const char* declaration) {
  return host_row::Matches(host_row::DeclarationReader(declaration).Read(), host_row::Signature<decltype(F)>::Of());
}

// What a row would fail to compile on, checked here as the compiler checks it.
static_assert(Agrees<&TwoTexts>("procedure p(a, b: string);"));
static_assert(Agrees<&TwoTexts>("PROCEDURE p(a: String; b: STRING)"));
static_assert(!Agrees<&TwoTexts>("procedure p(a: string; b: integer);"), "a string where an integer is declared");
static_assert(!Agrees<&TwoTexts>("procedure p(a: string);"), "a parameter too many");
static_assert(!Agrees<&TwoTexts>("function p(a, b: string): string;"), "a result the function does not give");
static_assert(!Agrees<&TwoTexts>("procedure p(var a, b: string);"), "var parameters are not offered");
static_assert(Agrees<&Length>("function n(s: string): Longint;"));
static_assert(!Agrees<&Length>("function n(s: string): string;"));
static_assert(!Agrees<&Length>("procedure n(s: string);"));
static_assert(Agrees<&Text>("function t(i: integer): string"));
static_assert(!Agrees<&Text>("function t(i: integer; s: string): string;"), "the hidden result is not a parameter");
static_assert(!Agrees<&Real>("function r: extended;"), "reals are not offered");
static_assert(!Agrees<&TwoTexts>("procedure p(a, b: string); junk"), "a declaration that does not read");

// Every row registers under a name of its own: a second row of the same name would never be called.
TEST(HostFunctionTable, EveryRowHasANameOfItsOwnAndAHandler) {
  std::set<std::string> names;
  for (const HostFunctionRow& row : HostFunctionTable()) {
    std::string name(host_row::DeclarationReader(row.declaration).Name());
    for (char& c : name) c = host_row::Lower(c);
    EXPECT_TRUE(names.insert(name).second) << row.declaration;
    EXPECT_NE(row.handler, nullptr) << row.declaration;
    if (row.handler == &host_row::CallChatCommand) {
      EXPECT_NE(row.data, nullptr) << row.declaration;
    }
  }
  EXPECT_GT(names.size(), 20u);
}

}  // namespace
}  // namespace qova
