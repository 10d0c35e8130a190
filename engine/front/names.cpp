/*
 * Folds script names to ASCII case and splits declaration strings into space-separated words.
 */
#include "engine/front/names.h"

#include <utility>

namespace qova {

std::string FastUppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FastUpcaseChar(c);
  return out;
}

std::string FastLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FastDowncaseChar(c);
  return out;
}

std::string TakeFirstWord(std::string& text) {
  // Splitting "INTEGER VAR" returns "INTEGER" and leaves "VAR"; a second call returns "VAR" and
  // leaves an empty text.
  std::size_t space = text.find(' ');
  if (space == std::string::npos) return std::exchange(text, std::string());
  std::string word = text.substr(0, space);
  text.erase(0, space + 1);
  return word;
}

std::string FirstWord(std::string_view text) {
  return std::string(text.substr(0, text.find(' ')));
}

}  // namespace qova
