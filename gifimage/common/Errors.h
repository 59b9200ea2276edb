// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The GIF library's exception and the texts of its fixed messages (its resource strings).

#include <string>

#include "platform/Errors.h"

// Gives the library its own exception type, so a handler can catch its errors apart from others
// or, through the base class, together with them. RaiseGIFError throws it with the text it is
// given; being marked as not returning, it can end a branch that yields no value. The constants
// are the fixed texts to pass to it, and some of them also serve as warning texts.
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
inline constexpr const char* sInvalidBitmapList = "Invalid bitmap list";
// Document model, colour tables, stream helpers and extensions.
inline constexpr const char* sOutOfData = "Premature end of data";
inline constexpr const char* sInvalidData = "Invalid GIF data";
// The colour tables raise this when an entry is added to a full table of 256, and also when an
// import or load is given a count outside 0-256, a negative one included.
inline constexpr const char* sTooManyColors = "Color table overflow";
// Has two uses in the colour tables: changing or deleting an entry that is not there raises it,
// while reading one only warns with it and falls back to entry 0.
inline constexpr const char* sBadColorIndex = "Invalid color index";
// Raised when a colour is read from a table without entries, where there is no entry 0 to fall
// back on.
inline constexpr const char* sEmptyColorMap = "Color table is empty";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
inline constexpr const char* sBadExtensionLabel = "Invalid extension introducer";
inline constexpr const char* sBadExtensionInstance =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sInvalidAppExtensionSize = "Unsupported Application Extension block size";
inline constexpr const char* sUnsupportedClass = "Object type not supported for operation";
inline constexpr const char* sUnknownVersion = "Unsupported GIF version";
inline constexpr const char* sBadSignature = "Invalid GIF signature";
inline constexpr const char* sUnknownBlock = "Unknown GIF block type";
inline constexpr const char* sBadTrailer = "Invalid Image trailer";
inline constexpr const char* sBadScreenSize = "Image exceeds Logical Screen size";
inline constexpr const char* sScreenWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* sScreenHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* sNotImplemented = "Not implemented yet";
// LZW decoder and encoders.
inline constexpr const char* sDecodeCircular = "Circular decoder table entry";
inline constexpr const char* sDecoderUnderrun = "Decoder bit buffer under-run";
// A warning text in the colour table optimizer: the pixel concerned is set to index 0 and counting
// goes on.
inline constexpr const char* sColorNotInTable = "Color not in color table";
inline constexpr const char* sInvalidStream = "Invalid stream operation";
// Document operations.
inline constexpr const char* sInvalidBitsPerPixel = "Invalid Bits Per Pixel value";
inline constexpr const char* sFailedPaste = "Failed to store GIF on clipboard";
inline constexpr const char* sUnknownClipboardFormat = "Unsupported clipboard format";
inline constexpr const char* sInvalidReduction = "Invalid reduction method";
// Frame pixels, import and rendering.
inline constexpr const char* sEmptyImage = "Image is empty";
inline constexpr const char* sPixelsNotKept = "Frame pixels were not kept";
inline constexpr const char* sBadPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* sNoColorTable = "No global or local color table defined";
