#pragma once
// The GIF library's exception and the texts of its fixed messages (its resource strings).

#include <string>

#include "platform/Errors.h"

class GIFException : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// Builds and raises the library's exception.
[[noreturn]] inline void RaiseGIFError(const std::string& message) { throw GIFException(message); }

inline constexpr const char* sInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* sInvalidPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* sBadDimension = "Invalid image dimensions";
inline constexpr const char* sOutOfMemDIB = "Failed to allocate memory for GIF DIB";
