// Name utilities shared by every engine table.
//
// Script names are case-insensitive. Tables store them folded with FastUppercase together with their
// NameHash, and a lookup compares hashes before it compares texts. Folding is ASCII-only on purpose:
// engine strings are CP1251 bytes, and Cyrillic letters are never part of a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qova {

// a-z become A-Z; every other byte (128-255 included) is kept.
std::string FastUppercase(std::string_view text);
// A-Z become a-z; every other byte is kept.
std::string FastLowercase(std::string_view text);

constexpr char FastUpcaseChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
constexpr char FastDowncaseChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// h = rotl(h, 7) + byte, over the bytes in order. Cheap, and spreads short upper-case names well
// enough for the linear tables it guards.
constexpr std::uint32_t NameHash(std::string_view text) {
  std::uint32_t h = 0;
  for (char c : text) h = ((h << 7) | (h >> 25)) + static_cast<unsigned char>(c);
  return h;
}

// Declaration strings are space-separated words. TakeFirstWord returns the bytes before the first
// space and removes them and that space from `text`; without a space it returns the whole text and
// leaves `text` empty.
std::string TakeFirstWord(std::string& text);
// The bytes before the first space, or the whole text.
std::string FirstWord(std::string_view text);

}  // namespace qova
