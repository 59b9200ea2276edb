// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/TextWriter.h"

#include <cstdio>

namespace {

// Bytes of the well-formed UTF-8 sequence that starts at text[i] (1-4), or 0 when none does: a stray continuation
// byte, an overlong form, a surrogate (U+D800-U+DFFF), a value past U+10FFFF or a sequence cut off counts as none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

// Well-formed UTF-8 passes as it is; '"' and '\' are escaped, \n \r \t by name (in JSON also \b \f), any other
// control character or malformed byte through hexFormat.
std::string EscapeText(std::string_view text, const char* hexFormat, bool json) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (json && c == '\b') {
      out += "\\b";
    } else if (json && c == '\f') {
      out += "\\f";
    } else if (c < 0x20 || c == 0x7F || length == 0) {
      out += HexByte(hexFormat, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string HexByte(const char* format, unsigned char byte) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, byte);
  return buffer;
}

std::string PlainText(std::string_view text) { return EscapeText(text, "\\x%02X", false); }

std::string Quoted(std::string_view text) { return '"' + PlainText(text) + '"'; }

std::string JsonString(std::string_view text) { return '"' + EscapeText(text, "\\u%04x", true) + '"'; }
