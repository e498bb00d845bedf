#pragma once
// The wildcard matcher behind label patterns and remote URL patterns. Works on
// Unicode code points so that "?" and classes take one character, not one byte.
#include <string>
#include <string_view>
#include <vector>

namespace torvane::config::glob {

struct CharRange {
  char32_t first;
  char32_t last;
};

struct Token {
  enum class Kind { Literal, AnyChar, AnySequence, Class };
  Kind kind = Kind::Literal;
  char32_t literal = 0;
  bool negated = false;             // Class: "[!...]"
  std::vector<CharRange> ranges;    // Class members, single characters as ranges of one

  // Whether this token (not AnySequence) takes the character c.
  bool takes(char32_t c) const;
};

enum class Syntax {
  Full,      // *, **, ?, [classes]
  StarOnly,  // * only; everything else is literal
};

// Malformed pieces never fail: a "[" without its closing "]" is a literal "[".
// "**" means the same as "*": labels have no separators to cross.
std::vector<Token> compile(std::string_view pattern, Syntax syntax);

// Whether the tokens take the whole subject.
bool matches(const std::vector<Token>& tokens, std::string_view subject);

}  // namespace torvane::config::glob
