// The C++ halves of the host functions that are not chat commands (host_function_row.h says how each
// Pascal type arrives). They act on the run they are called from.
#pragma once

#include <cstdint>

#include "host/run_context.h"

namespace qova::native {

void Writeln(RunContext& run, const char* s);
void Readln(RunContext& run, const char* question, char** result);
void ImportTest(RunContext& run, const char* s1, std::int32_t s2, std::int32_t s3, char** result);
void IntToHexInv(RunContext& run, std::int32_t dec, char** result);
std::int32_t HexToInt(RunContext& run, const char* hexStr);
void BytesToHex(RunContext& run, const char* s, char** result);
std::int32_t RandomBelow(RunContext& run, std::int32_t range);
void DataReceived(RunContext& run, char** result);
void Sql(RunContext& run, const char* sqlst);
void GetSql(RunContext& run, const char* sqlst, char** result);
void LCase(RunContext& run, const char* s, char** result);

}  // namespace qova::native
