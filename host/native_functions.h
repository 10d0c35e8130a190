// The native host functions as the native call bridge calls them: script strings arrive as engine
// string references (const char*, null for empty), integers as 32-bit values, and a string result is
// stored through the hidden last argument, the address of the result's reference.
//
// They act on the active HostState (host_functions.h); outside a run they do nothing harmful.
#pragma once

#include <cstdint>

namespace qova::native {

void ImportTest(const char* s1, std::int32_t s2, std::int32_t s3, char** result);
void mes(const char* ch, const char* text);
void tema(const char* ch, const char* text);
void priv(const char* ch, const char* text);
void ban(const char* usr, const char* ch, const char* text_, std::int32_t ogran, std::int32_t identif,
         std::int32_t anonim, std::int32_t min);
void privat(const char* usr, const char* ip, const char* text);
void exitpriv(const char* usr, const char* ip);
void Creatchanel(std::int32_t tipe, const char* usr);
void mes2(const char* ch, const char* text);
void newChanal(const char* text);
void ChanalList();
void intohexinv(std::int32_t dec, char** result);
std::int32_t todec(const char* hexStr);
void tohex(const char* s, char** result);
std::int32_t rnd(std::int32_t xxxx);
void DataReceived(char** result);
void sql(const char* sqlst);
void getsql(const char* sqlst, char** result);
void LCase(const char* s, char** result);

}  // namespace qova::native
