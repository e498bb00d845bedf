#pragma once
// Percent-encoding as the URL parser needs it: the encode sets, one byte at a time (a UTF-8
// sequence is encoded byte by byte, which is exactly the encoding of its code point), and
// decoding that leaves a '%' without two hex digits as it stands.
#include <string>
#include <string_view>

namespace torvane::base::url_detail {

enum class EncodeSet {
  c0_control,     // C0 controls and everything above '~'
  fragment,       // and space " < > `
  query,          // c0_control and space " # < >
  special_query,  // query and '
  path,           // query and ? ` { }
  userinfo,       // path and / : ; = @ [ \ ] ^ |
  component,      // userinfo and $ % & + ,
  form,           // component and ! ' ( ) ~
};

bool in_encode_set(unsigned char byte, EncodeSet set);
void percent_encode(unsigned char byte, EncodeSet set, std::string& out);
std::string percent_encode(std::string_view bytes, EncodeSet set);
std::string percent_decode(std::string_view text);

bool is_ascii_alpha(int c);
bool is_ascii_digit(int c);
bool is_ascii_hex(int c);
int hex_value(int c);
char ascii_lower(char c);

}  // namespace torvane::base::url_detail
