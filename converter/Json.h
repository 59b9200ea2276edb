// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A small, strict JSON reader and writer for the wallpack's project file. The reader takes JSON text only: no
// comments, no trailing commas, no NaN or Infinity, no duplicate member names, no bytes after the value; strings
// are UTF-8 (\u escapes, surrogate pairs included, become UTF-8) and a bare control character is refused. Nesting
// stops at MaxJsonDepth so that a hostile file cannot exhaust the stack. Numbers are kept as doubles: whole numbers
// up to 2^53 are exact, which is all the project file needs.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum TJsonKind : unsigned char { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };

struct TJsonMember;

struct TJsonValue {
  TJsonKind Kind = jkNull;
  bool Bool = false;
  double Number = 0.0;
  std::string Text;                  // jkString
  std::vector<TJsonValue> Items;     // jkArray, in order
  std::vector<TJsonMember> Members;  // jkObject, in the order written
  // Where the value begins in the text it was read from (1-based; a column counts bytes); 0 for a made value.
  int Line = 0;
  int Column = 0;

  // The member of that name of an object, or nullptr.
  const TJsonValue* Find(const std::string& name) const;

  static TJsonValue Null();
  static TJsonValue Of(bool value);
  static TJsonValue Of(double value);
  static TJsonValue Of(int value);
  static TJsonValue Of(std::string value);
  static TJsonValue Of(const char* value);
  static TJsonValue Array();
  static TJsonValue Array(std::vector<TJsonValue> items);
  static TJsonValue Object();
  // Appends a member to an object (the writer does not look for duplicates).
  TJsonValue& Add(std::string name, TJsonValue value);
};

struct TJsonMember {
  std::string Name;
  TJsonValue Value;
};

// Defined once TJsonMember is complete: a TJsonValue's members are a vector of it.
inline TJsonValue TJsonValue::Null() { return {}; }
inline TJsonValue TJsonValue::Of(int value) { return Of(static_cast<double>(value)); }
inline TJsonValue TJsonValue::Of(const char* value) { return Of(std::string(value)); }
inline TJsonValue TJsonValue::Array() { return Array(std::vector<TJsonValue>()); }

inline constexpr int MaxJsonDepth = 64;

// Parses the whole of text. A fault raises EConvertError "line L, column C: <what was expected>".
TJsonValue ParseJson(const std::string& text);

// The value as JSON text indented by two spaces a level, ending with a newline. Whole numbers within +-2^53 are
// written without a fraction, other numbers in the shortest form that reads back to the same double; a number
// that is not finite is written as null.
std::string WriteJson(const TJsonValue& value);
