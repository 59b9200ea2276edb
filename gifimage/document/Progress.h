// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Progress of the document's long operations (loading, saving, optimizing) and of a frame's import ("Converting...")
// and rendering ("Rendering..."), sent through the progress event of the document. A frame's progress has the
// document as sender: the platform's event carries a graphic, and a frame is not one. Frames without a document
// report nothing.

#include <cmath>
#include <exception>

#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"

// Sends the ending stage on every way out of the scope: 100 % after success, 0 % while an exception passes (a
// handler that raises then is ignored, so the first exception is the one the caller sees). Nothing is sent without
// a document or a progress handler.
class TEndingProgress {
 public:
  // RedrawNow of the ending stage: true, or the document's palette-modified flag at the end (a frame's import and
  // rendering).
  enum TRedraw : bool { rdAlways, rdWhenPaletteModified };

  TEndingProgress(TGIFImage* document, const char* message, TRedraw redraw = rdAlways)
      : document_(document), message_(message), redraw_(redraw), exceptions_(std::uncaught_exceptions()) {}
  ~TEndingProgress() noexcept(false) {
    if (!document_ || !document_->OnProgress) return;
    const bool redrawNow = redraw_ == rdAlways || document_->PaletteModified();
    if (std::uncaught_exceptions() > exceptions_) {
      // A second exception from the handler would end the program.
      try {
        document_->OnProgress(*document_, psEnding, 0, redrawNow, TRect{}, message_);
      } catch (...) {
      }
    } else {
      document_->OnProgress(*document_, psEnding, 100, redrawNow, TRect{}, message_);
    }
  }
  TEndingProgress(const TEndingProgress&) = delete;
  TEndingProgress& operator=(const TEndingProgress&) = delete;

 private:
  TGIFImage* document_;  // not owned
  const char* message_;
  TRedraw redraw_;
  int exceptions_;
};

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

}  // namespace frameprogress
