// The native host functions as the native call bridge calls them: script strings arrive as engine
// string references (const char*, null for empty), integers as 32-bit values, and a string result is
// stored through the hidden last argument, the address of the result's reference.
//
// They act on the active HostState (host_functions.h); outside a run they do nothing harmful.
#pragma once

#include <cstdint>

namespace qova::native {

void ImportTest(const char* s1, std::int32_t s2, std::int32_t s3, char** result);
void Mes(const char* ch, const char* text);
void Tema(const char* ch, const char* text);
void Priv(const char* ch, const char* text);
void Ban(const char* usr, const char* ch, const char* text_, std::int32_t ogran, std::int32_t identif,
         std::int32_t anonim, std::int32_t min);
void Privat(const char* usr, const char* ip, const char* text);
void ExitPriv(const char* usr, const char* ip);
void CreateChannel(std::int32_t kind, const char* usr);
void Mes2(const char* ch, const char* text);
void NewChannel(const char* text);
void ChannelList();
void IntToHexInv(std::int32_t dec, char** result);
std::int32_t HexToInt(const char* hexStr);
void BytesToHex(const char* s, char** result);
std::int32_t RandomBelow(std::int32_t range);
void DataReceived(char** result);
void Sql(const char* sqlst);
void GetSql(const char* sqlst, char** result);
void LCase(const char* s, char** result);

}  // namespace qova::native
