// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Letter case of names (file extensions, option values, filter names), the same whatever the locale: only the ASCII
// letters A to Z and a to z change; every other byte (UTF-8 included) stays as it is.

#include <string>

inline std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
