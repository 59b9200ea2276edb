#pragma once
// TGIFImage: the GIF document, a platform graphic holding a header (logical screen and global colour table),
// a list of frames and the settings for reduction and painting.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/format/Defaults.h"
#include "gifimage/format/GIFItem.h"
#include "gifimage/format/GIFTypes.h"
#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Palette.h"
#include "platform/Persistent.h"
#include "platform/Threads.h"

class TGIFPainter;

// The document's handler for non-fatal problems; Sender is the item, list or colour table that met it.
using TGIFWarning = std::function<void(TPersistent* sender, TGIFSeverity severity, const std::string& message)>;
// Painting notifications; the sender is the painter.
using TGIFPaintEvent = std::function<void(TGIFPainter* sender)>;

class TGIFImage : public TGraphic {
 public:
  // Copies draw options, colour reduction, reduction bits, dither mode, compression, thread priority and
  // animation speed from the GIFImageDefault... variables as they are, then clears the document.
  TGIFImage();
  ~TGIFImage() override;

  std::string ClassName() const override { return "TGIFImage"; }

  // The logical screen.
  int Width() const override { return header_.GetWidth(); }
  int Height() const override { return header_.GetHeight(); }
  // A value below left + width (top + height) of a frame raises "Image width too small for contained frames"
  // ("Image height too small for contained frames").
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  // True when there are no frames.
  bool Empty() const override { return images_.GetCount() == 0; }

  void Draw(TCanvas& canvas, const TRect& rect) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // Stops painting, frees the caches and every frame, empties the global table, sets the screen to 0 x 0 and
  // recomputes the header's packed fields.
  void Clear();
  void NewImage() { Clear(); }

  // Stops every painter and frees the document bitmap cache.
  void PaintStop();
  // The painters that draw this document; holding its lock keeps painters from reading frames.
  TThreadList<TGIFPainter*>& Painters() { return painters_; }

  // Replaces every colour table by one global table of the colours in use, most used first (see
  // ColorMapOptimizer.h).
  void OptimizeColorMap();

  // Calls the warning handler when one is assigned; otherwise the warning is dropped.
  void Warning(TPersistent* sender, TGIFSeverity severity, const std::string& message);

  // The highest frame version, stopping at the first gv89a frame; gvUnknown without frames.
  TGIFVersion GetVersion() const;
  // The largest of the global table's and every local table's bits per pixel (colour resolution: minus 1, an
  // empty table counting -1).
  int GetBitsPerPixel() const;
  int GetColorResolution() const;

  // The document's palette handle (owned), dropped with the document bitmap cache when colours change.
  HPALETTE GetPaletteHandle() const { return palette_.get(); }
  void SetPalette(HPALETTE handle);
  void FreeBitmap() { bitmap_.reset(); }
  // Sends the change notification.
  void NotifyChanged() { Changed(); }

  TGIFImageList& Images() { return images_; }
  const TGIFImageList& Images() const { return images_; }
  TGIFHeader& Header() { return header_; }
  const TGIFHeader& Header() const { return header_; }
  TGIFGlobalColorMap& GetColorMap() { return header_.ColorMap(); }

  TGIFDrawOptions DrawOptions() const { return drawOptions_; }
  TColorReduction ColorReduction() const { return colorReduction_; }
  std::int32_t ReductionBits() const { return reductionBits_; }
  TDitherMode DitherMode() const { return ditherMode_; }
  TGIFCompression Compression() const { return compression_; }
  TThreadPriority ThreadPriority() const { return threadPriority_; }
  std::int32_t AnimationSpeed() const { return animationSpeed_; }
  TColor BackgroundColorOverride() const { return backgroundColor_; }

  TGIFWarning OnWarning;
  TGIFPaintEvent OnStartPaint;
  TGIFPaintEvent OnPaint;
  TGIFPaintEvent OnAfterPaint;
  TGIFPaintEvent OnLoop;
  TGIFPaintEvent OnEndPaint;

 private:
  bool drawing_ = false;      // guards Draw against re-entry
  bool paletteBusy_ = false;  // guards the palette lookup against re-entry
  bool paletteModified_ = false;
  TGIFImageList images_{this};
  TGIFHeader header_{this};
  PaletteHandle palette_;
  TThreadList<TGIFPainter*> painters_;  // running painters, not owned here; the document's one lock
  TGIFDrawOptions drawOptions_;
  TColorReduction colorReduction_;
  std::int32_t reductionBits_;
  TDitherMode ditherMode_;
  TGIFCompression compression_;
  std::unique_ptr<TBitmap> bitmap_;  // document bitmap cache
  TGIFPainter* drawPainter_ = nullptr;
  TThreadPriority threadPriority_;
  std::int32_t animationSpeed_;  // percent
  TColor backgroundColor_ = clNone;
};
