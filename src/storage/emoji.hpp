#pragma once
// Removes pictographic characters from message texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::storage {

bool is_stripped_emoji(std::uint32_t code_point);

// Removes every code point of the emoji set (a run of them as one) and tidies
// the blank the removal leaves: a blank after a run is dropped, and a blank
// before a run goes too when the run ends the text or meets a line break.
std::string strip_emojis(std::string_view text);

}  // namespace torvane::storage
