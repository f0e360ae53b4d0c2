/*
 * Converts text one code point at a time between UTF-8 and UTF-16, with surrogate pairs above
 * U+FFFF. Malformed input in either direction becomes a replacement character and conversion goes
 * on after it, so neither direction reports an error.
 */
#include "plugin/vst3/Utf16.h"

namespace vst3_bridge {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at s, advancing s past it.
char32_t NextCodePoint(const unsigned char*& s) {
  const unsigned char lead = *s++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    // The terminating NUL is no continuation byte either, so a sequence cut short never reads past
    // the end. The offending byte is not consumed and starts the next character.
    if ((*s & 0xC0) != 0x80) return kReplacement;
    value = (value << 6) | (*s++ & 0x3F);
  }
  // Refuses overlong forms, such as C0 80 whose value 0 is below 0x80, and surrogates, which UTF-8
  // may not encode.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return kReplacement;
  return value;
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void ToUtf16(const char* utf8, int16_t* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  while (*s) {
    const char32_t c = NextCodePoint(s);
    const size_t units = c >= 0x10000 ? 2 : 1;
    // Equality stops too, as one unit must stay free for the NUL: with capacity 4 and n at 2, a
    // pair no longer fits.
    if (n + units >= capacity) break;
    if (units == 2) {
      // U+1F600 gives v = 0xF600, hence the units 0xD83D and 0xDE00.
      const char32_t v = c - 0x10000;
      out[n++] = static_cast<int16_t>(static_cast<uint16_t>(0xD800 + (v >> 10)));
      out[n++] = static_cast<int16_t>(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out[n++] = static_cast<int16_t>(static_cast<uint16_t>(c));
    }
  }
  out[n] = 0;
}

std::string FromUtf16(const int16_t* text, size_t maxUnits) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) {
    // The cast to unsigned keeps units from 0x8000 up from turning negative.
    const char32_t unit = static_cast<uint16_t>(text[i]);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < maxUnits) {
      const char32_t low = static_cast<uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(&out, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
  }
  return out;
}

}  // namespace vst3_bridge
