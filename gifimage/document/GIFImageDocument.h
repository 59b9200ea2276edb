// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TGIFImage: the GIF document, a platform graphic holding a header (logical screen and global colour table),
// a list of frames and the settings for reduction and painting.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/document/Defaults.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/PainterHandle.h"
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

// Which frames keep their pixels when a file is read. The others are decoded all the same, so their warnings are
// given, and hold none (TGIFSubImage::PixelsKept is false): a caller that looks only at the frames' geometry and
// extensions, or shows only the first frame, does not hold every frame's pixels.
enum class TGIFKeptPixels { All, FirstFrame, None };

class TGIFImage : public TGraphic {
 public:
  // Copies draw options, colour reduction, reduction bits, dither mode, compression, thread priority and
  // animation speed from the GIFImageDefault... variables as they are, then clears the document.
  TGIFImage() : TGIFImage(TGIFImageSettings{}) {}
  // The same, with colour reduction, reduction bits, dither mode and compression from settings (unchecked).
  explicit TGIFImage(const TGIFImageSettings& settings);
  ~TGIFImage() override;

  // The name without a document, for callers that compare a class name found by a file's content.
  static constexpr const char* StaticClassName = "TGIFImage";
  std::string ClassName() const override { return StaticClassName; }

  // The logical screen.
  int Width() const override { return header_.GetWidth(); }
  int Height() const override { return header_.GetHeight(); }
  // A value below left + width (top + height) of a frame raises "Image width too small for contained frames"
  // ("Image height too small for contained frames").
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  // True when there are no frames.
  bool Empty() const override { return images_.GetCount() == 0; }

  // Nothing while already drawing or without frames. One frame, or no goAnimate: the first frame into rect,
  // transparent with goTransparent and tiled with goTile. Animated: through the drawing painter, either on canvas
  // itself (goDirectDraw) or on the document bitmap cache, which is then copied into rect (stretched, or tiled at
  // screen size with goTile); while the cache exists it is simply copied again.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // A logical screen or a frame beyond PictureLimits() raises EInvalidGraphic "Picture is too large (...)" before
  // that frame's pixels are taken (the frames read before it stay).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // Stops painting, frees the caches and every frame, empties the global table, sets the screen to 0 x 0 and
  // recomputes the header's packed fields.
  void Clear();
  void NewImage() { Clear(); }

  // Painting (Painter.cpp). Call these on the user-interface thread.
  // A painter of this document on rect of canvas, started; an empty handle for an empty document or rect, and when
  // the painter was synchronous (it has run to its end by then).
  TGIFPainterHandle Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
  // Makes a painter. A one-frame document loses goAsync and goAnimate. Asynchronous: returned not yet started.
  // Synchronous: runs here to its end, is freed, and its kept exception is raised; the handle returned is empty.
  TGIFPainterHandle InternalPaint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
  // Start (resume) every painter; PaintPause suspends them at their next safe point; PaintRestart restarts them.
  void PaintStart();
  void PaintPause();
  void PaintResume();
  void PaintRestart();
  // Stops every painter and waits until no asynchronous one is left, running their synchronised steps meanwhile and
  // freeing the painters whose threads have finished (a painter whose step is the caller itself cannot end before
  // the caller returns and is not waited for); then frees the document bitmap cache.
  void PaintStop();
  // The same for the drawing painter alone.
  void StopDraw();
  // The painters that draw this document, owned here; holding its lock keeps painters from being freed.
  TThreadList<std::unique_ptr<TGIFPainter>>& Painters() { return painters_; }

  // Replaces every colour table by one global table of the colours in use, most used first (see
  // ColorMapOptimizer.h).
  void OptimizeColorMap();

  // Frame optimization (FrameOptimize.cpp): passes in this order as options select: colour tables ordered by use
  // (ooColorMap); unused transparency and needless disposal dropped (ooCleanup); pixels that repeat the frame
  // underneath made transparent (ooMerge); transparent borders cut, frames left empty deleted (ooCrop);
  // comments, text, foreign application extensions, needless loop and graphic control extensions and bare
  // frames deleted (ooCleanup). Stops painting and holds the painter lock throughout; progress "Optimizing...".
  // No colours are reduced: ooReduceColors with rmPalette but without ooCleanup only raises "Invalid reduction
  // method", after the passes. ditherMode and reductionBits are not used.
  void Optimize(TGIFOptimizeOptions options, TColorReduction colorReduction, TDitherMode ditherMode,
                std::int32_t reductionBits);
  // Optimize with ooCrop and ooMerge.
  void FullOptimize();

  // Calls the warning handler when one is assigned; otherwise the warning is dropped.
  void Warning(TPersistent* sender, TGIFSeverity severity, const std::string& message);

  // The highest frame version, stopping at the first gv89a frame; gvUnknown without frames.
  TGIFVersion GetVersion() const;
  // The largest of the global table's and every local table's bits per pixel (colour resolution: minus 1, an
  // empty table counting -1).
  int GetBitsPerPixel() const;
  int GetColorResolution() const;
  // As GetBitsPerPixel, counting only the tables a save writes: an empty frame writes no table. Frames without
  // a local table are encoded with it, so a file written and read back encodes the same way again.
  int GetWrittenBitsPerPixel() const;

  // The document's palette handle (owned), dropped with the document bitmap cache when colours change.
  HPALETTE GetPaletteHandle() const { return palette_.get(); }
  void SetPalette(HPALETTE handle);
  // Stops the drawing painter (without waiting: a stopped painter no longer draws) and frees the document bitmap
  // cache.
  void FreeBitmap();

  // Rendering (FrameRender.cpp).
  // The document bitmap cache (owned; its changes are the document's changes), made on first demand: the first
  // frame's bitmap when that frame covers the screen, else the first frame drawn on a white screen-sized
  // bitmap. nullptr without frames.
  TBitmap* GetBitmap();
  // The document bitmap cache, or a new blank one of the screen's size with the document's palette.
  TBitmap* NewBitmap();
  // A TBitmap receives GetBitmap() (emptied when there are no frames); other destinations are refused.
  bool AssignTo(TGraphic& dest) const override;
  // The bitmap cache's palette, else the document's palette handle (made on demand from the web palette or the
  // global colours), else the first frame's. Never owned by the caller. Asked again while it is answering
  // (a first frame without colours in a document without colours) it raises
  // "No global or local color table defined".
  HPALETTE GetPalette();
  HPALETTE Palette() override { return GetPalette(); }
  // goDither, unless goAutoDither is set and the display is not a palette display (DoAutoDither).
  bool GetDoDither() const;
  // Set when a palette change dropped a bitmap cache; sent as RedrawNow with the end of a rendering.
  bool PaletteModified() const { return paletteModified_; }
  void SetPaletteModified(bool value) { paletteModified_ = value; }
  // Sends the change notification.
  void NotifyChanged() { Changed(); }

  TGIFImageList& Images() { return images_; }
  const TGIFImageList& Images() const { return images_; }
  TGIFHeader& Header() { return header_; }
  const TGIFHeader& Header() const { return header_; }
  TGIFGlobalColorMap& GetColorMap() { return header_.ColorMap(); }

  // Document operations (DocumentOps.cpp).
  // Copies another document (header, settings but reduction bits, compression and speed, every frame) with
  // "Copying..." progress, the source's progress and warning handlers lent for the copy and dropped afterwards;
  // any other graphic becomes the one frame; the document itself changes nothing.
  void Assign(const TGraphic& source) override;
  void Assign(const TGIFSubImage& frame);
  void Assign(const TPicture& picture);
  void Assign(std::nullptr_t) { Clear(); }
  // Appends a frame imported from source (or takes over a frame made for this document) and returns its position.
  int Add(const TGraphic& source);
  int Add(std::unique_ptr<TGIFSubImage> frame);
  // Anything else: "Object type not supported for operation".
  int Add(const TPersistent& source);
  // Stops the drawing painter, stores the options, packs and notifies; nothing when they are equal.
  void SetDrawOptions(TGIFDrawOptions options);
  // Clamped to 0 ... 1000 percent.
  void SetAnimationSpeed(std::int32_t speed);
  // Values outside 3 ... 8 raise "Invalid Bits Per Pixel value" (creation takes the default unchecked).
  void SetReductionBits(std::int32_t bits);
  int GetAspectRatio() const { return header_.ScreenDescriptor().AspectRatio; }
  void SetAspectRatio(int ratio) { header_.ScreenDescriptor().AspectRatio = static_cast<std::uint8_t>(ratio); }
  // True when a frame has a graphic control extension with its transparent flag set.
  bool GetIsTransparent() const;
  // True only for the same object.
  bool Equals(const TGraphic& graphic) const { return &graphic == this; }
  // Drops every cache (document and frame bitmaps, palette handles); a lone frame's local table becomes the
  // global one when there is none.
  void Pack();
  // The document stored inside another stream: optimized first when GIFImageOptimizeOnStream is set.
  void WriteData(TStream& stream);
  // Clipboard exchange: the document's bitmap through the bitmap's export (format, data and palette come back to
  // the caller), then the GIF data under CF_GIF. A refusal raises "Failed to store GIF on clipboard".
  void SaveToClipboardFormat(std::uint16_t& format, std::vector<std::uint8_t>& data, HPALETTE& palette);
  // Reads CF_GIF data as a GIF, CF_DIB data as a bitmap to assign; data nullptr fetches it from the clipboard.
  // Any other format raises "Unsupported clipboard format".
  void LoadFromClipboardFormat(std::uint16_t format, const std::vector<std::uint8_t>* data, HPALETTE palette);

  TGIFDrawOptions DrawOptions() const { return drawOptions_; }
  TColorReduction ColorReduction() const { return colorReduction_; }
  std::int32_t ReductionBits() const { return reductionBits_; }
  TDitherMode DitherMode() const { return ditherMode_; }
  const TDitherOptions& DitherOptions() const { return ditherOptions_; }
  // The colours of rmPalette (TGIFImageSettings::Palette).
  const std::vector<TPaletteEntry>& ReductionPalette() const { return reductionPalette_; }
  TGIFCompression Compression() const { return compression_; }
  TThreadPriority ThreadPriority() const { return threadPriority_; }
  std::int32_t AnimationSpeed() const { return animationSpeed_; }
  TColor BackgroundColorOverride() const { return backgroundColor_; }
  TGIFImageSettings Settings() const {
    return {colorReduction_, reductionBits_, ditherMode_, compression_, ditherOptions_, reductionPalette_};
  }

  // The pixels frames of this document may take; a copy of the library's limits when the document is made, kept
  // by Assign.
  const TGIFFrameLimits& FrameLimits() const { return frameLimits_; }
  void SetFrameLimits(const TGIFFrameLimits& limits) { frameLimits_ = limits; }
  // The pixels all frames of one file may take while it is read: the smaller of FrameLimits().MaxReadPixels and
  // PictureLimits().MaxReadPixels.
  std::int64_t ReadPixelLimit() const;
  // Which frames keep their pixels when a file is read; All when the document is made.
  TGIFKeptPixels KeptPixels() const { return keptPixels_; }
  void SetKeptPixels(TGIFKeptPixels kept) { keptPixels_ = kept; }
  // The pixel bytes every frame holds together (TGIFSubImage::HeldBytes).
  std::int64_t HeldPixelBytes() const;

  TGIFWarning OnWarning;
  TGIFPaintEvent OnStartPaint;
  TGIFPaintEvent OnPaint;
  TGIFPaintEvent OnAfterPaint;
  TGIFPaintEvent OnLoop;
  TGIFPaintEvent OnEndPaint;

 private:
  friend class TGIFPainter;
  friend class TGIFSubImage;
  friend class TGIFImageList;

  // While a file's frames are read (readLeft_ not negative): takes pixels from what is left of the read budget.
  // Fewer left raises EOutOfMemory "Frames are too large together (the read limit is N pixels)".
  void TakeReadPixels(std::int64_t pixels);

  // The document bitmap cache copied into rect: stretched, or at screen size from rect's top-left corner with
  // goTile.
  void DrawBitmapCache(TCanvas& canvas, const TRect& rect);
  // One round of waiting for painters: their queued synchronised steps run, or the processor is given away.
  static void WaitForPainters();
  // A painter of this document, listed and not yet run; an empty handle for an empty document or rect.
  TGIFPainterHandle NewPainter(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
  // Runs a listed synchronous painter to its end and frees it; error receives the exception that passed through the
  // run, else the one it kept. False when a handler freed the document meanwhile (the painter is then the reaper's).
  static bool RunPainter(TGIFPainter& painter, std::exception_ptr& error);
  // Frees the painters whose runs are over (their threads are joined), with the list locked.
  void ReapPainters();

  // Clear, then one frame made by import; when the frame cannot take the source (EConvertError), the platform's
  // assignment from fallback (the conversion error again without one).
  void AssignAsFrame(const std::function<void(TGIFSubImage&)>& import, const TGraphic* fallback);

  bool drawing_ = false;      // guards Draw against re-entry
  bool paletteBusy_ = false;  // guards the palette lookup against re-entry
  bool paletteModified_ = false;
  TGIFImageList images_{this};
  TGIFHeader header_{this};
  PaletteHandle palette_;
  TThreadList<std::unique_ptr<TGIFPainter>> painters_;  // the painters, until they are reaped; the document's one lock
  TGIFDrawOptions drawOptions_;
  TColorReduction colorReduction_;
  std::int32_t reductionBits_;
  TDitherMode ditherMode_;
  TDitherOptions ditherOptions_;
  std::vector<TPaletteEntry> reductionPalette_;
  TGIFCompression compression_;
  std::unique_ptr<TBitmap> bitmap_;  // document bitmap cache
  TGIFPainterHandle drawPainter_;    // the painter of Draw; read and written with painters_ locked
  TThreadPriority threadPriority_;
  std::int32_t animationSpeed_;  // percent
  TColor backgroundColor_ = clNone;
  TGIFFrameLimits frameLimits_;
  // While SaveToStream writes the frames, which do not change then: GetWrittenBitsPerPixel() taken once, so that
  // frames asking for it in turn cost n, not n^2. -1 otherwise.
  int savingBitsPerPixel_ = -1;
  TGIFKeptPixels keptPixels_ = TGIFKeptPixels::All;
  std::int64_t readLeft_ = -1;  // pixels left of the read budget; negative while no file's frames are read
};
