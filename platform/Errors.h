// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Exceptions of the platform layer and checked floating-point helpers.
//
// Every failure is an exception derived from Exception; the message is the text users see, word for word.

#include <cmath>
#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

  // The file the failure is about, as the user named it; empty until NameFile. NameFile prefixes the message with
  // "<file>: " once (a second call keeps the first name), so the command line and the window show it alike;
  // Detail() is the message without that prefix.
  const std::string& FileName() const noexcept { return fileName_; }
  void NameFile(const std::string& fileName) {
    if (!fileName_.empty() || fileName.empty()) return;
    fileName_ = fileName;
    message_ = fileName + ": " + message_;
  }
  std::string Detail() const { return fileName_.empty() ? message_ : message_.substr(fileName_.size() + 2); }

 private:
  std::string message_;
  std::string fileName_;
};

// Name and Base are a class's name and its base: they cannot be parenthesized.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KORVANA_EXCEPTION(Name, Base) \
  class Name : public Base {          \
   public:                            \
    using Base::Base;                 \
  }
// NOLINTEND(bugprone-macro-parentheses)

KORVANA_EXCEPTION(EInvalidGraphic, Exception);
KORVANA_EXCEPTION(EInvalidGraphicOperation, Exception);
KORVANA_EXCEPTION(EOutOfMemory, Exception);
KORVANA_EXCEPTION(EOutOfResources, Exception);
KORVANA_EXCEPTION(EConvertError, Exception);
KORVANA_EXCEPTION(EAbort, Exception);
KORVANA_EXCEPTION(EListError, Exception);
KORVANA_EXCEPTION(EInvalidArgument, Exception);  // ours: a caller's argument that no operation can honour
KORVANA_EXCEPTION(EStreamError, Exception);
KORVANA_EXCEPTION(EReadError, EStreamError);
KORVANA_EXCEPTION(EWriteError, EStreamError);
KORVANA_EXCEPTION(EFOpenError, EStreamError);
KORVANA_EXCEPTION(EFCreateError, EStreamError);
KORVANA_EXCEPTION(EFileTooLarge, EFOpenError);  // ours: an input that cannot seek holds more than its reader takes
KORVANA_EXCEPTION(EMathError, Exception);
KORVANA_EXCEPTION(EInvalidOp, EMathError);
KORVANA_EXCEPTION(EZeroDivide, EMathError);
KORVANA_EXCEPTION(EOverflow, EMathError);

#undef KORVANA_EXCEPTION

// A file that loads without error but holds no pixels (a 0 x 0 bitmap, a GIF without frames); every command that
// reads a picture raises it the same way, naming the file.
inline constexpr const char* SEmptyPicture = "The picture is empty";
[[noreturn]] inline void RaiseEmptyPicture(const std::string& fileName) {
  EInvalidGraphic error(SEmptyPicture);
  error.NameFile(fileName);
  throw error;
}

// Runs read, the reading of fileName, and names the file in any exception of ours it raises, so that every command
// and the window say which file failed. "Cannot open file "...": it names the file already and passes unchanged.
template <class ReadFn>
decltype(auto) NamingFile(const std::string& fileName, ReadFn&& read) {
  try {
    return read();
  } catch (EFOpenError&) {
    throw;
  } catch (Exception& e) {
    e.NameFile(fileName);
    throw;
  }
}

// The platform's message texts.
inline constexpr const char* SScanLine = "Scan line index out of range";
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SInvalidOp = "Invalid floating point operation";
inline constexpr const char* SZeroDivide = "Floating point division by zero";
inline constexpr const char* SOverflow = "Floating point overflow";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SOutOfResources = "Out of system resources";
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SOperationAborted = "Operation aborted";
// The platform list's index error; %d is the offending index.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";

// Checked arithmetic: the design's floating point raises instead of producing NaN or infinity. Underflow and
// inexact results pass silently. All helpers work on the 64-bit-significand type (long double on x86-64).
namespace fpcheck {

// Raises EOverflow for an infinite result of finite operands and EInvalidOp for NaN.
inline long double Check(long double v) {
  if (std::isnan(v)) throw EInvalidOp(SInvalidOp);
  if (std::isinf(v)) throw EOverflow(SOverflow);
  return v;
}

// a / b: 0/0 is an invalid operation, x/0 a division by zero.
inline long double Divide(long double a, long double b) {
  if (b == 0.0L) {
    if (a == 0.0L || std::isnan(a)) throw EInvalidOp(SInvalidOp);
    throw EZeroDivide(SZeroDivide);
  }
  return Check(a / b);
}

// Stores a value as a 32-bit float (rounding to nearest); a finite value beyond the float range overflows.
inline float StoreSingle(long double v) {
  float f = static_cast<float>(v);
  if (std::isinf(f) && !std::isinf(v)) throw EOverflow(SOverflow);
  if (std::isnan(f)) throw EInvalidOp(SInvalidOp);
  return f;
}

// Stores a value as a 64-bit float.
inline double StoreDouble(long double v) {
  double d = static_cast<double>(v);
  if (std::isinf(d) && !std::isinf(v)) throw EOverflow(SOverflow);
  if (std::isnan(d)) throw EInvalidOp(SInvalidOp);
  return d;
}

// Truncation toward zero to a 32-bit integer; a value outside the range is an invalid operation.
inline int TruncInt(long double v) {
  if (std::isnan(v) || v <= -2147483649.0L || v >= 2147483648.0L) throw EInvalidOp(SInvalidOp);
  return static_cast<int>(v);
}

}  // namespace fpcheck
