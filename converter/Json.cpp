// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>

#include "platform/Errors.h"

// Turns JSON text into a tree of TJsonValue and such a tree back into indented text. ParseJson
// runs a recursive reader over the text; its methods share one position with its line and column,
// look one byte ahead and throw at the first fault. WriteJson walks the tree recursively and
// appends to a single string. The static makers and Add build the values, for the reader as for
// other callers. Lookup by name goes through the members in order, so the first of equal names is
// the one found.
const TJsonValue* TJsonValue::Find(const std::string& name) const {
  for (const TJsonMember& member : Members)
    if (member.Name == name) return &member.Value;
  return nullptr;
}

TJsonValue TJsonValue::Of(bool value) {
  TJsonValue v;
  v.Kind = jkBool;
  v.Bool = value;
  return v;
}

TJsonValue TJsonValue::Of(double value) {
  TJsonValue v;
  v.Kind = jkNumber;
  v.Number = value;
  return v;
}

TJsonValue TJsonValue::Of(std::string value) {
  TJsonValue v;
  v.Kind = jkString;
  v.Text = std::move(value);
  return v;
}

TJsonValue TJsonValue::Array(std::vector<TJsonValue> items) {
  TJsonValue v;
  v.Kind = jkArray;
  v.Items = std::move(items);
  return v;
}

TJsonValue TJsonValue::Object() {
  TJsonValue v;
  v.Kind = jkObject;
  return v;
}

// The reference points into the Members vector: the next Add to the same object may move the
// members and leave it dangling. Kind is not looked at, and the writer puts out members only for a
// jkObject.
TJsonValue& TJsonValue::Add(std::string name, TJsonValue value) {
  Members.push_back({std::move(name), std::move(value)});
  return Members.back().Value;
}

namespace {

// Reads one document from front to back. Each Read method starts with the position on the first
// byte of its item and leaves it just past the last one, so the caller goes on from there. The
// position is not reset, so a reader serves for one ReadDocument.
class TJsonReader {
 public:
  explicit TJsonReader(const std::string& text) : text_(text) {}

  TJsonValue ReadDocument() {
    // A byte order mark is not JSON text, but editors write one; it carries no meaning here.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3, column_ = 4;
    SkipBlanks();
    TJsonValue value = ReadValue(0);
    SkipBlanks();
    if (pos_ != text_.size()) Fail("unexpected text after the end of the document");
    return value;
  }

 private:
  // Names the current position, so a fault is best raised before stepping past the byte that
  // causes it.
  [[noreturn]] void Fail(const std::string& what) const {
    throw EConvertError("line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + what);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The '\0' at the end matches no JSON token, so most callers need no test of their own for the
  // end. Where a real zero byte must be told from the end, AtEnd decides.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  // Must not be called at the end of the text. Every move after the byte order mark goes through
  // here, which keeps line and column in step with the position.
  void Step() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) Step();
  }

  void Expect(char c, const char* what) {
    if (Peek() != c) Fail(std::string("expected ") + what);
    Step();
  }

  // Does not look at what follows the word: "truex" passes here and fails at the x, where the
  // caller expects a comma, a closing bracket or the end.
  void ExpectWord(const char* word) {
    for (const char* p = word; *p != '\0'; ++p) {
      if (Peek() != *p) Fail(std::string("expected \"") + word + "\"");
      Step();
    }
  }

  TJsonValue ReadValue(int depth) {
    // The outermost value has depth 0, so depths 0 to 63 pass. Sixty-four nested arrays are read
    // if the innermost is empty; a value inside it would be at depth 64 and is refused.
    if (depth >= MaxJsonDepth) Fail("nested deeper than " + std::to_string(MaxJsonDepth) + " levels");
    // Kept now because reading the value moves the position on.
    const int line = line_, column = column_;
    TJsonValue value;
    switch (Peek()) {
      case '{': value = ReadObject(depth); break;
      case '[': value = ReadArray(depth); break;
      case '"': value = TJsonValue::Of(ReadString()); break;
      case 't': ExpectWord("true"), value = TJsonValue::Of(true); break;
      case 'f': ExpectWord("false"), value = TJsonValue::Of(false); break;
      // The value is already jkNull from its default.
      case 'n': ExpectWord("null"); break;
      default:
        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
          value = TJsonValue::Of(ReadNumber());
          break;
        }
        Fail(AtEnd() ? "unexpected end of the document" : "expected a value");
    }
    // Set after the switch, since each assignment there replaces the whole value, its position
    // included.
    value.Line = line;
    value.Column = column;
    return value;
  }

  // Whether name is among the members read so far. A small object is searched in turn; from SmallObject members
  // on, their names are kept in names (filled here), so that an object of n members costs n log n, not n^2.
  static constexpr std::size_t SmallObject = 32;
  // To be called once for a name, before its member is added: from SmallObject members on, the
  // call also records the name.
  static bool GivenBefore(const TJsonValue& object, std::set<std::string>& names, const std::string& name) {
    if (object.Members.size() < SmallObject) return object.Find(name) != nullptr;
    // Empty only at the first call with 32 members, which copies their names in. Later names are
    // added by the insert below, so the set stays equal to the members without another copy.
    if (names.empty())
      for (const TJsonMember& member : object.Members) names.insert(member.Name);
    return !names.insert(name).second;
  }

  TJsonValue ReadObject(int depth) {
    TJsonValue object = TJsonValue::Object();
    std::set<std::string> names;
    Step();  // {
    SkipBlanks();
    if (Peek() == '}') {
      Step();
      return object;
    }
    for (;;) {
      SkipBlanks();
      // A closing brace is accepted only straight after the opening one or after a value, so
      // {"a":1,} fails here.
      if (Peek() != '"') Fail("expected a member name in double quotes");
      const int line = line_, column = column_;
      std::string name = ReadString();
      if (GivenBefore(object, names, name)) {
        line_ = line, column_ = column;  // the fault is the name's, not what follows it
        Fail("the member \"" + name + "\" is given twice");
      }
      SkipBlanks();
      Expect(':', "':' after a member name");
      SkipBlanks();
      object.Add(std::move(name), ReadValue(depth + 1));
      SkipBlanks();
      if (Peek() == '}') {
        Step();
        return object;
      }
      Expect(',', "',' or '}' in an object");
    }
  }

  TJsonValue ReadArray(int depth) {
    TJsonValue array = TJsonValue::Array();
    Step();  // [
    SkipBlanks();
    if (Peek() == ']') {
      Step();
      return array;
    }
    for (;;) {
      SkipBlanks();
      // After a comma a value must follow, so [1,] fails in ReadValue at the closing bracket.
      array.Items.push_back(ReadValue(depth + 1));
      SkipBlanks();
      if (Peek() == ']') {
        Step();
        return array;
      }
      Expect(',', "',' or ']' in an array");
    }
  }

  // Four hex digits of a \u escape.
  unsigned ReadHex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) Fail("expected four hexadecimal digits after \\u");
      // Each digit moves the earlier ones up by four bits: 00e9 gives 0, 0, 14 and then 14 * 16 +
      // 9 = 233.
      code = code * 16 + static_cast<unsigned>(digit);
      Step();
    }
    return code;
  }

  // Writes a code point in one to four bytes: the first tells the length, the others carry six
  // bits each. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. ReadString has already refused
  // lone surrogates and passes at most 0x10FFFF.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string ReadString() {
    Step();  // "
    std::string out;
    for (;;) {
      if (AtEnd()) Fail("a string is not closed");
      // Unsigned, because where char is signed the bytes of a UTF-8 sequence would be negative and
      // be taken for control characters below.
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"') {
        Step();
        return out;
      }
      if (c < 0x20) Fail("a control character inside a string must be escaped");
      if (c != '\\') {
        out += static_cast<char>(c);
        Step();
        continue;
      }
      Step();
      const char e = Peek();
      // Tested before the step, which must not run past the end when the text stops after a
      // backslash.
      if (AtEnd()) Fail("a string is not closed");
      Step();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = ReadHex4();
          if (code >= 0xDC00 && code <= 0xDFFF) Fail("a \\u escape holds half of a surrogate pair");
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (Peek() != '\\') Fail("a \\u escape holds half of a surrogate pair");
            Step();
            if (Peek() != 'u') Fail("a \\u escape holds half of a surrogate pair");
            Step();
            const unsigned low = ReadHex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("a \\u escape holds half of a surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  double ReadNumber() {
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    const std::size_t start = pos_;
    // Takes one digit or more, so "-", "1." and "1e" are refused.
    const auto digits = [this] {
      if (Peek() < '0' || Peek() > '9') Fail("expected a digit");
      while (Peek() >= '0' && Peek() <= '9') Step();
    };
    if (Peek() == '-') Step();
    if (Peek() == '0') {
      Step();
      if (Peek() >= '0' && Peek() <= '9') Fail("a number may not begin with 0");
    } else {
      digits();
    }
    if (Peek() == '.') {
      Step();
      digits();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      Step();
      if (Peek() == '+' || Peek() == '-') Step();
      digits();
    }
    double value = 0.0;
    // The grammar was checked above because from_chars alone would take forms JSON does not have,
    // such as 01 or inf. It does not depend on the locale, so the decimal sign is always a point.
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    // A number too large for a double, such as 1e400, ends here.
    if (error != std::errc() || end != text_.data() + pos_ || !std::isfinite(value)) Fail("the number is out of range");
    return value;
  }

  // Only a reference: the text must outlive the reader.
  const std::string& text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

void WriteString(std::string& out, const std::string& text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void WriteNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  constexpr double MaxExact = 9007199254740992.0;  // 2^53
  std::to_chars_result result;
  // The bound also makes the cast to a 64-bit integer valid. Going through an integer writes a
  // million as 1000000, where the shortest form of the double would be 1e+06.
  if (value == std::trunc(value) && std::fabs(value) <= MaxExact) {
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  out.append(buffer, result.ptr);
}

// indent is the level of the line the value starts on. The caller has already written the
// indentation or the member name before it, so only the items, one level deeper, and the closing
// bracket begin new lines.
void WriteValue(std::string& out, const TJsonValue& value, int indent) {
  const auto newline = [&out](int level) {
    out += '\n';
    out.append(2 * static_cast<std::size_t>(level), ' ');
  };
  switch (value.Kind) {
    case jkNull: out += "null"; break;
    case jkBool: out += value.Bool ? "true" : "false"; break;
    case jkNumber: WriteNumber(out, value.Number); break;
    case jkString: WriteString(out, value.Text); break;
    case jkArray:
      if (value.Items.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      for (std::size_t i = 0; i < value.Items.size(); ++i) {
        if (i > 0) out += ',';
        newline(indent + 1);
        WriteValue(out, value.Items[i], indent + 1);
      }
      newline(indent);
      out += ']';
      break;
    case jkObject:
      if (value.Members.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      for (std::size_t i = 0; i < value.Members.size(); ++i) {
        if (i > 0) out += ',';
        newline(indent + 1);
        WriteString(out, value.Members[i].Name);
        out += ": ";
        WriteValue(out, value.Members[i].Value, indent + 1);
      }
      newline(indent);
      out += '}';
      break;
  }
}

}  // namespace

TJsonValue ParseJson(const std::string& text) { return TJsonReader(text).ReadDocument(); }

std::string WriteJson(const TJsonValue& value) {
  std::string out;
  WriteValue(out, value, 0);
  out += '\n';
  return out;
}
