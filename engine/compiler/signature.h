// A procedure's declaration string read into its parts.
//
// The string ("<result> <mode><NAME> <type> ...", type numbers as decimal text, result -1 for a
// procedure without one; mode '@' for a value parameter, '!' for a VAR one) stays what the module and
// the hooks see; the body compiler reads it once into a Signature instead of splitting it again for
// every identifier and argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/front/int_text.h"
#include "engine/front/names.h"

namespace qova {

struct SignatureParam {
  std::string modeName;  // the mode character and the name, as the declaration writes them
  int32_t type = -1;     // the type word's number
  bool IsVar() const { return !modeName.empty() && modeName[0] == '!'; }
  // The name without its mode character is `name`.
  bool Named(std::string_view name) const {
    return modeName.size() >= 2 && std::string_view(modeName).substr(1) == name;
  }
};

struct Signature {
  bool empty = true;        // the declaration has no words at all
  bool isFunction = false;  // the result word is not "-1"
  int32_t result = -1;      // the result word's number
  std::vector<SignatureParam> params;
};

inline Signature ParseSignature(std::string_view declaration) {
  std::vector<std::string> words;
  std::string rest(declaration);
  while (!rest.empty()) words.push_back(TakeFirstWord(rest));
  Signature signature;
  if (words.empty()) return signature;
  signature.empty = false;
  signature.isFunction = words[0] != "-1";
  signature.result = TextToInt(words[0]);
  // A name without a type word (never written by the compiler) is no parameter.
  for (size_t i = 1; i + 1 < words.size(); i += 2)
    signature.params.push_back({words[i], TextToInt(words[i + 1])});
  return signature;
}

}  // namespace qova
