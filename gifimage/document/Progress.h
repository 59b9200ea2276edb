#pragma once
// Progress of a frame's import ("Converting...") and rendering ("Rendering..."), sent through the progress event
// of the frame's document. The event's sender is the document: the platform's event carries a graphic, and a
// frame is not one. Frames without a document report nothing.

#include <cmath>
#include <exception>

#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"

namespace frameprogress {

inline void Send(TGIFSubImage& frame, TProgressStage stage, int percent, bool redrawNow, const char* message) {
  TGIFImage* document = frame.Image();
  if (document && document->OnProgress) document->OnProgress(*document, stage, percent, redrawNow, TRect{}, message);
}

// The running stage before row `row` of `height`: every 32 rows, row x 100 / height rounded to the nearest.
inline void Row(TGIFSubImage& frame, int row, int height, const char* message) {
  if (row % 32 != 0) return;
  const int percent = static_cast<int>(std::nearbyint(static_cast<double>(row) * 100.0 / height));
  Send(frame, psRunning, percent, false, message);
}

// Sends the ending stage on every way out: 100 % after success, 0 % while an exception passes (a handler that
// raises then is ignored, so the first exception is the one the caller sees). RedrawNow is the document's
// palette-modified flag.
class TEnding {
 public:
  TEnding(TGIFSubImage& frame, const char* message)
      : frame_(frame), message_(message), exceptions_(std::uncaught_exceptions()) {}
  ~TEnding() noexcept(false) {
    const bool redraw = frame_.Image() && frame_.Image()->PaletteModified();
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        Send(frame_, psEnding, 0, redraw, message_);
      } catch (...) {
      }
    } else {
      Send(frame_, psEnding, 100, redraw, message_);
    }
  }
  TEnding(const TEnding&) = delete;
  TEnding& operator=(const TEnding&) = delete;

 private:
  TGIFSubImage& frame_;
  const char* message_;
  int exceptions_;
};

}  // namespace frameprogress
