// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Text for the gif commands' reports, made from whatever bytes a file holds: escaped for the terminal, as JSON
// strings, and written by a small JSON writer.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// text as a JSON string with its quotes. Well-formed UTF-8 passes unchanged; '"', '\' and control characters are
// escaped; every byte that is not part of well-formed UTF-8 becomes \u00XX of that byte (so 0xFF reads back as
// U+00FF), which keeps the output valid JSON whatever bytes a file holds.
std::string JsonString(std::string_view text);

// text for the terminal, without quotes: well-formed UTF-8 as it is, '"' and '\' escaped, \n \r \t by name, any
// other control character or malformed byte as \xNN.
std::string PlainText(std::string_view text);
// PlainText in double quotes.
std::string Quoted(std::string_view text);
// byte through format, a printf format of one byte, e.g. "0x%02X".
std::string HexByte(const char* format, unsigned char byte);

// ---- a small JSON writer: two-space indentation, "inline" containers on one line ----

class TJsonWriter {
 public:
  explicit TJsonWriter(std::ostream& out) : out_(out) {}

  void BeginObject(bool oneLine = false) { Open('{', oneLine); }
  void BeginArray(bool oneLine = false) { Open('[', oneLine); }
  void End() {
    const TLevel level = levels_.back();
    levels_.pop_back();
    if (!level.OneLine && level.Count > 0) NewLine();
    out_ << (level.Object ? '}' : ']');
    if (levels_.empty()) out_ << '\n';
  }
  TJsonWriter& Key(std::string_view key) {
    BeforeValue();
    out_ << JsonString(key) << ": ";
    afterKey_ = true;
    return *this;
  }
  void String(std::string_view text) {
    BeforeValue();
    out_ << JsonString(text);
  }
  void Number(long long value) {
    BeforeValue();
    out_ << value;
  }
  void Bool(bool value) {
    BeforeValue();
    out_ << (value ? "true" : "false");
  }
  void Null() {
    BeforeValue();
    out_ << "null";
  }

 private:
  struct TLevel {
    bool Object;
    bool OneLine;
    int Count;
  };
  void Open(char bracket, bool oneLine) {
    BeforeValue();
    out_ << bracket;
    // Inside a one-line container everything stays on that line.
    const bool parentOneLine = !levels_.empty() && levels_.back().OneLine;
    levels_.push_back({bracket == '{', oneLine || parentOneLine, 0});
  }
  void NewLine() { out_ << '\n' << std::string(2 * levels_.size(), ' '); }
  void BeforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (levels_.empty()) return;
    TLevel& level = levels_.back();
    if (level.Count++ > 0) out_ << (level.OneLine ? ", " : ",");
    if (!level.OneLine) NewLine();
  }

  std::ostream& out_;
  std::vector<TLevel> levels_;
  bool afterKey_ = false;
};
