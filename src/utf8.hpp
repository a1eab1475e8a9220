#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tastora::utf8 {

// One decoded step through UTF-8 text. An invalid or truncated sequence yields one byte as
// U+FFFD with valid = false, so that a walk never stalls and never splits a valid character.
struct Step {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};

Step decode(std::string_view text, std::size_t offset);
void append(std::string& out, char32_t codePoint);

// The first `count` Unicode scalar values of the text (whole text if it has fewer).
std::string_view prefixScalars(std::string_view text, std::size_t count);

bool isWhiteSpace(char32_t codePoint);
// Removes Unicode white space at both ends.
std::string_view trim(std::string_view text);

}  // namespace tastora::utf8
