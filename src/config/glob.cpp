#include "config/glob.hpp"

#include <cstddef>
#include <optional>

#include "base/text.hpp"

namespace torvane::config::glob {
namespace {

// Reads "[...]" starting at text[start] == '['. Returns the class and the
// index just past its "]", or nullopt when the class is never closed.
std::optional<std::pair<Token, std::size_t>> read_class(const std::u32string& text,
                                                        std::size_t start) {
  Token token;
  token.kind = Token::Kind::Class;
  std::size_t i = start + 1;
  if (i < text.size() && text[i] == U'!') {
    token.negated = true;
    ++i;
  }
  // A "]" right after the opening (or after "!") is a member, not the end.
  bool first = true;
  while (i < text.size()) {
    char32_t c = text[i];
    if (c == U']' && !first) return std::make_pair(std::move(token), i + 1);
    first = false;
    if (i + 2 < text.size() && text[i + 1] == U'-' && text[i + 2] != U']') {
      token.ranges.push_back({c, text[i + 2]});
      i += 3;
    } else {
      token.ranges.push_back({c, c});
      ++i;
    }
  }
  return std::nullopt;
}

Token literal(char32_t c) {
  Token token;
  token.literal = c;
  return token;
}

}  // namespace

bool Token::takes(char32_t c) const {
  switch (kind) {
    case Kind::Literal:
      return c == literal;
    case Kind::AnyChar:
      return true;
    case Kind::Class: {
      bool member = false;
      for (const auto& range : ranges) member = member || (range.first <= c && c <= range.last);
      return member != negated;
    }
    case Kind::AnySequence:
      return false;
  }
  return false;
}

std::vector<Token> compile(std::string_view pattern, Syntax syntax) {
  const std::u32string text = text::decode_utf8(pattern, text::Replace::EachByte);
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text[i];
    if (c == U'*') {
      // Runs of stars collapse into one: "**" crosses nothing "*" does not.
      if (tokens.empty() || tokens.back().kind != Token::Kind::AnySequence) {
        Token any;
        any.kind = Token::Kind::AnySequence;
        tokens.push_back(any);
      }
      ++i;
      continue;
    }
    if (syntax == Syntax::Full && c == U'?') {
      Token one;
      one.kind = Token::Kind::AnyChar;
      tokens.push_back(one);
      ++i;
      continue;
    }
    if (syntax == Syntax::Full && c == U'[') {
      if (auto cls = read_class(text, i)) {
        tokens.push_back(std::move(cls->first));
        i = cls->second;
        continue;
      }
    }
    tokens.push_back(literal(c));
    ++i;
  }
  return tokens;
}

bool matches(const std::vector<Token>& tokens, std::string_view subject) {
  const std::u32string text = text::decode_utf8(subject, text::Replace::EachByte);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t t = 0, s = 0;
  // The most recent "*" and the subject position it was last tried up to:
  // on a mismatch it takes one more character and matching resumes after it.
  std::size_t star_token = kNone, star_subject = 0;
  while (s < text.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::Kind::AnySequence) {
      star_token = t++;
      star_subject = s;
    } else if (t < tokens.size() && tokens[t].takes(text[s])) {
      ++t;
      ++s;
    } else if (star_token != kNone) {
      t = star_token + 1;
      s = ++star_subject;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::Kind::AnySequence) ++t;
  return t == tokens.size();
}

}  // namespace torvane::config::glob
