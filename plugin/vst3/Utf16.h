// Texts between UTF-8 and the UTF-16 strings of the VST3 interfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vst3_bridge {

// Writes utf8 into out (capacity units, at least 1), cut at a whole character, NUL-terminated.
// Bytes that are not UTF-8 become U+FFFD.
void ToUtf16(const char* utf8, int16_t* out, size_t capacity);

// The UTF-8 form of text, up to its NUL or its first maxUnits units; unpaired surrogates
// become U+FFFD.
std::string FromUtf16(const int16_t* text, size_t maxUnits);

}  // namespace vst3_bridge
