// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The elements of a GIF document: items (header, frames, trailer, extensions) and the lists that own them.
//
// Ownership: a document owns its header and its frame list; a list owns its items; a frame owns its extension
// list, local colour table, pixel buffer, bitmap cache, mask and palette. Items keep plain pointers back to their
// document (and extensions to their frame). An item may be freed while it sits in a list: its destructor takes it
// out of that list first, so a list never holds a freed item. Items must not outlive their document or frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/document/ColorMap.h"
#include "gifimage/format/GIFTypes.h"
#include "platform/Bitmap.h"
#include "platform/Palette.h"
#include "platform/Persistent.h"
#include "platform/Stream.h"

class TGIFImage;
class TGIFList;
class TGIFExtension;

class TGIFGraphicControlExtension;
class TGIFSubImage;

// For each pixel value, the position of the first frame of a document without a local table that is transparent
// with that value (INT_MAX when none), and the position of the frame being merged: what Merge looks for among the
// other frames, kept by a pass that merges every frame so that it is not searched for again each time.
struct TGIFSharedTransparency {
  std::array<int, 256> FirstFrame;
  int Self = 0;
};

// Base of everything that is one element of a GIF stream.
class TGIFItem : public TPersistent {
 public:
  // The item belongs to image (may be nullptr: warnings then go nowhere) but is not added to any list here.
  explicit TGIFItem(TGIFImage* image) : image_(image) {}
  ~TGIFItem() override = default;

  std::string ClassName() const override { return "TGIFItem"; }

  // The oldest GIF version that can hold this item.
  virtual TGIFVersion GetVersion() const { return gv87a; }
  // Passes the warning to the owner document with this item as sender.
  virtual void Warning(TGIFSeverity severity, const std::string& message);
  virtual void SaveToStream(TStream& stream) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  // Writes the item alone into a new file (an existing file is replaced only when everything was written).
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromFile(const std::string& fileName);

  TGIFImage* Image() const { return image_; }
  // The list that holds the item; nullptr while it is in none.
  TGIFList* List() const { return list_; }

 protected:
  TGIFImage* image_;  // not owned

 private:
  friend class TGIFList;
  TGIFList* list_ = nullptr;  // not owned; kept by the list as the item joins and leaves it
};

// An owning list of items. Index errors raise EListError "List index out of bounds (<index>)".
class TGIFList : public TPersistent {
 public:
  explicit TGIFList(TGIFImage* image) : image_(image) {}
  // Frees every item.
  ~TGIFList() override;

  std::string ClassName() const override { return "TGIFList"; }

  // Appends the item and returns its index.
  int Add(std::unique_ptr<TGIFItem> item);
  // index 0..Count.
  void Insert(int index, std::unique_ptr<TGIFItem> item);
  // Takes the item out of the list, then frees it.
  void Delete(int index);
  // Takes the item out without freeing it and returns its former index (-1 when absent). The caller becomes
  // responsible for the item.
  int Remove(TGIFItem* item);
  // Takes every item out, then frees them first to last; linear in the count, each freed item finding itself in
  // no list.
  void Clear();
  // Frees the items whose entry in doomed is true (doomed has one entry per item) in one pass, last to first; the
  // others keep their order.
  void DeleteMarked(const std::vector<bool>& doomed);
  void Exchange(int index1, int index2);
  // Moves the item at from to position to, shifting those between.
  void Move(int from, int to);
  int IndexOf(const TGIFItem* item) const;
  TGIFItem* First() const { return GetItem(0); }
  TGIFItem* Last() const { return GetItem(GetCount() - 1); }
  TGIFItem* GetItem(int index) const;
  // Puts item at index and hands the item that was there back to the caller; nothing is freed.
  std::unique_ptr<TGIFItem> SetItem(int index, std::unique_ptr<TGIFItem> item);
  int GetCount() const { return static_cast<int>(items_.size()); }

  // Passes the warning to the owner document with this list as sender.
  virtual void Warning(TGIFSeverity severity, const std::string& message);
  // Writes every item in list order.
  virtual void SaveToStream(TStream& stream);

  TGIFImage* Image() const { return image_; }

 protected:
  // Refuses items the list cannot hold: GIFException "Object type not supported for operation".
  virtual void CheckItem(const TGIFItem& item) const;

 private:
  void CheckIndex(int index, int limit) const;
  // Checks the item and makes it this list's.
  void Adopt(TGIFItem& item);

  std::vector<std::unique_ptr<TGIFItem>> items_;
  TGIFImage* image_;  // not owned
};

// The extensions of one frame, in stream order. Reading is typed by the frame that receives them.
class TGIFExtensionList : public TGIFList {
 public:
  using TGIFList::TGIFList;
  std::string ClassName() const override { return "TGIFExtensionList"; }

  TGIFExtension* GetExtension(int index) const;
  std::unique_ptr<TGIFItem> SetExtension(int index, std::unique_ptr<TGIFExtension> extension);

  // Reads the extension blocks in front of a frame's image into this list; the new extensions belong to frame.
  void LoadFromStream(TStream& stream, TGIFSubImage& frame);

 protected:
  void CheckItem(const TGIFItem& item) const override;
};

// The frames of one document.
class TGIFImageList : public TGIFList {
 public:
  using TGIFList::TGIFList;
  std::string ClassName() const override { return "TGIFImageList"; }

  TGIFSubImage* GetImage(int index) const;
  std::unique_ptr<TGIFItem> SetImage(int index, std::unique_ptr<TGIFSubImage> frame);

  // Writes every frame, reporting progress after each.
  void SaveToStream(TStream& stream) override;
  // Reads frames until the trailer, the end of the stream or an unknown block.
  void LoadFromStream(TStream& stream, TGIFImage& document);

 protected:
  void CheckItem(const TGIFItem& item) const override;
};

// Signature, logical screen descriptor and global colour table.
class TGIFHeader : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFImage* image);
  ~TGIFHeader() override;
  std::string ClassName() const override { return "TGIFHeader"; }

  // From another header: its global table, screen size, packed fields, background index and aspect ratio. From a
  // colour table: clears itself and takes the table as its global table.
  void Assign(const TPersistent& source) override;
  // gv89a when the global table is sorted or the aspect ratio byte is not 0.
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;

  // Empties the global table and zeroes the screen descriptor.
  void Clear();
  // Recomputes the packed fields: colour resolution from the document's tables; the size field from the global
  // table's own bits per pixel, so it announces exactly the entries that SaveToStream writes (with an empty
  // global table the field is unused and takes the document's bits per pixel).
  void Prepare();

  TGIFScreenDescriptor& ScreenDescriptor() { return screenDescriptor_; }
  const TGIFScreenDescriptor& ScreenDescriptor() const { return screenDescriptor_; }
  TGIFGlobalColorMap& ColorMap() { return colorMap_; }
  const TGIFGlobalColorMap& ColorMap() const { return colorMap_; }

  int GetWidth() const { return screenDescriptor_.ScreenWidth; }
  int GetHeight() const { return screenDescriptor_.ScreenHeight; }
  // The global table's bits per pixel, and that minus 1.
  int GetBitsPerPixel() const { return colorMap_.GetBitsPerPixel(); }
  int GetColorResolution() const { return colorMap_.GetBitsPerPixel() - 1; }
  int GetBackgroundColorIndex() const { return screenDescriptor_.BackgroundColorIndex; }
  // An index at or beyond the entries of a non-empty global table warns "Invalid color index" and stores 0.
  void SetBackgroundColorIndex(int index);
  TColor GetBackgroundColor();
  void SetBackgroundColor(TColor color);

 private:
  TGIFScreenDescriptor screenDescriptor_;
  TGIFGlobalColorMap colorMap_;
};

// The closing byte 0x3B of a stream.
class TGIFTrailer : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
  std::string ClassName() const override { return "TGIFTrailer"; }
  void SaveToStream(TStream& stream) override;
  // A byte other than 0x3B warns "Invalid Image trailer"; a missing byte is accepted.
  void LoadFromStream(TStream& stream) override;
};

// One frame: image descriptor, local colour table, pixels (one colour index per byte, rows top to bottom, no
// padding) and the extensions in front of it.
class TGIFSubImage : public TGIFItem {
 public:
  explicit TGIFSubImage(TGIFImage* image);
  // Leaves its list first, then frees its extensions, tables, pixels and caches.
  ~TGIFSubImage() override;
  std::string ClassName() const override { return "TGIFSubImage"; }

  // gv89a when the local table is sorted or the frame has an extension.
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream& stream) override;
  void LoadFromStream(TStream& stream) override;

  // Computes the descriptor's packed fields: with a local table 0x80, 0x20 when sorted, and its bits per pixel
  // - 1 (the interlace bit is dropped); without one only the interlace and reserved bits 6, 4, 3 stay.
  void Prepare();
  // Reads the image data at the stream position. Rows are held as the data reaches them (see HeldRows), each
  // growth of the buffer taken from the document's read budget while a file is read; with the document's
  // KeptPixels saying so, the data is decoded (its warnings given) and its pixels dropped.
  void Decompress(TStream& stream);
  // Writes the pixel buffer as image data with the document's compression.
  void Compress(TStream& stream);
  bool GetInterlaced() const { return (imageDescriptor_.PackedFields & gifpacked::kInterlaced) != 0; }
  void SetInterlaced(bool value) {
    const int others = imageDescriptor_.PackedFields & ~gifpacked::kInterlaced;
    imageDescriptor_.PackedFields = static_cast<std::uint8_t>(others | (value ? gifpacked::kInterlaced : 0));
  }

  // Frees every extension, empties the local table, frees the pixels, sets height then width to 0, clears the
  // transparent flag and the graphic control reference, frees bitmap cache and mask.
  void Clear();
  // Replaces the pixel buffer by width x height zero bytes (none when that is 0). More than the document's
  // MaxFramePixels (GIFImageMaxFramePixels without a document), or an allocation the system refuses, raises
  // EOutOfMemory "Out of memory".
  void NewImage();
  void FreeImage();
  // True unless the frame has an image (read from a file, or made by NewImage) and both width and height are
  // non-zero. A frame whose data filled no pixel still has its image.
  bool GetEmpty() const;
  // The local table when it has entries, else the document's global table when that has entries, else the
  // (empty) local table.
  TGIFColorMap& GetActiveColorMap();
  int GetBitsPerPixel() const { return colorMap_.GetBitsPerPixel(); }
  int GetColorResolution() const { return colorMap_.GetBitsPerPixel() - 1; }

  // Caches: the palette handle made from the frame's colours, dropped with the bitmap cache when the colours
  // change. Handle becomes owned by the frame.
  HPALETTE GetPaletteHandle() const { return palette_.get(); }
  void SetPalette(HPALETTE handle);
  bool GetHasBitmap() const { return bitmap_ != nullptr; }
  void FreeBitmap() { bitmap_.reset(); }
  void FreeMask();

  // Geometry and pixel access (document/FrameImport.cpp). Index 1 is left, 2 top, 3 width, 4 height; other
  // indexes read 0 and write nothing. Values are cut to 16 bits.
  int GetBounds(int index) const;
  void SetBounds(int index, int value);
  // Stores the place and size. A new size frees bitmap cache and mask and leaves a zero-filled buffer. A logical
  // screen too small for the frame grows to hold it, with warnings when it already had a size.
  void DoSetBounds(int left, int top, int width, int height);
  // Right and Bottom are taken as inclusive here: width Right - Left + 1, height Bottom - Top + 1.
  void SetBoundsRect(const TRect& rect);
  // (left, top, left + width, top + height) and (0, 0, width, height).
  TRect GetBoundsRect() const;
  TRect GetClientRect() const;
  // Allocates the buffer when there is none; "Image is empty" when the frame then holds no pixels.
  void NeedImage();
  // The start of row `row` (Width() bytes) and one pixel; outside the frame "Invalid pixel coordinates".
  std::uint8_t* GetScanline(int row);
  std::uint8_t GetPixel(int x, int y);

  // Import (document/FrameImport.cpp): another frame is copied with its extensions; a bitmap of 1, 4 or 8 bits
  // per pixel keeps its colours, any other is reduced under the document's colour reduction, dither mode and
  // reduction bits; other graphics are drawn into a bitmap first; a picture gives its graphic. The source is
  // never changed. Anything else raises EConvertError "Cannot assign a <source> to a TGIFSubImage".
  void Assign(const TPersistent& source) override;
  void Assign(const TGraphic& source);
  void Assign(const TPicture& source);
  void Assign(std::nullptr_t) { Clear(); }
  // FreeBitmap, then Assign(*bitmap) unless bitmap is nullptr.
  void SetBitmap(const TBitmap* bitmap);
  // Replaces the bitmap cache by a new empty bitmap, owned by the frame.
  TBitmap* NewBitmap();

  // Rendering (document/FrameRender.cpp). The bitmap cache, rendered on first demand from the pixels (an 8-bit
  // bitmap of the frame's colours, or of the web palette when the document dithers); nullptr for an empty frame
  // or when a progress handler aborted the rendering. Owned by the frame.
  TBitmap* GetBitmap();
  // A new rendering, owned by the caller.
  std::unique_ptr<TBitmap> DoGetBitmap();
  std::unique_ptr<TBitmap> DoGetDitherBitmap();
  void SetHasBitmap(bool value);
  // Renders again when a transparent frame still needs its mask; tells whether the mask exists.
  bool HasMask();
  // The transparency mask of the last rendering that built one: pf1bit, the frame's size, index 1 (white) for
  // each transparent pixel. nullptr when there is none.
  const TBitmap* Mask() const { return mask_.get(); }
  // The bitmap cache's palette, else the frame's palette handle (made on demand from the web palette or the
  // local colours), else the document's; owned by whoever holds it, never by the caller.
  HPALETTE GetPalette();
  // A TBitmap receives GetBitmap() (emptied for nullptr); any other destination raises EConvertError.
  using TPersistent::AssignTo;
  void AssignTo(TGraphic& dest);
  // The frame's place on the logical screen mapped into rect (rounded to the nearest pixel).
  TRect ScaleRect(const TRect& rect) const;
  // StretchDraw into ScaleRect(rect), or into rect itself when tiling.
  void Draw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);
  // Copies the bitmap cache stretched into rect, or repeated at its own size in the screen's tile pattern; with
  // doTransparent the pixels that the mask marks leave the canvas as it was.
  void StretchDraw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);

  TImageDescriptor& ImageDescriptor() { return imageDescriptor_; }
  const TImageDescriptor& ImageDescriptor() const { return imageDescriptor_; }
  int Left() const { return imageDescriptor_.Left; }
  int Top() const { return imageDescriptor_.Top; }
  int Width() const { return imageDescriptor_.Width; }
  int Height() const { return imageDescriptor_.Height; }

  // The pixels as the frame holds them: its first HeldRows() rows, and beyond them rows of Fill() alone that take
  // no memory. A frame read from a file holds the rows its data reached (in runs of up to 4096 bytes, see
  // DecompressLZWRows); one made by the program holds them all.
  int HeldRows() const { return heldRows_; }
  std::uint8_t Fill() const { return fill_; }
  // The pixel bytes the frame holds (its buffer's capacity).
  std::int64_t HeldBytes() const { return static_cast<std::int64_t>(data_.capacity()); }
  // False for a frame read while the document kept no pixels of it: it has its image, geometry and extensions, and
  // every pixel access raises GIFException "Frame pixels were not kept".
  bool PixelsKept() const { return pixelsKept_; }
  // Row y (0 to Height() - 1) without completing the buffer: Width() bytes, valid until the pixels change.
  const std::uint8_t* Row(int y) const;
  // The whole Width x Height buffer (DataSize() bytes), completed on first demand with rows of the fill value;
  // nullptr without an image.
  std::uint8_t* Data();
  const std::uint8_t* Data() const;
  std::int32_t DataSize() const { return GetEmpty() ? 0 : Width() * Height(); }
  // Gives back the memory of trailing rows that hold one value alone: they become rows of that fill value.
  void Compact();

  TGIFLocalColorMap& ColorMap() { return colorMap_; }
  const TGIFLocalColorMap& ColorMap() const { return colorMap_; }
  TGIFExtensionList& Extensions() { return extensions_; }
  const TGIFExtensionList& Extensions() const { return extensions_; }

  bool Transparent() const { return transparent_; }
  // The flag alone; the graphic control extension's SetTransparent keeps both in step.
  void SetTransparentFlag(bool value) { transparent_ = value; }
  // The frame's first graphic control extension (it lives in Extensions()); nullptr when none.
  TGIFGraphicControlExtension* GraphicControlExtension() const { return gce_; }
  void SetGraphicControlExtension(TGIFGraphicControlExtension* gce) { gce_ = gce; }

  // Frame optimization (document/FrameOptimize.cpp).
  // A non-empty transparent frame shrinks to the smallest rectangle holding every pixel that is not its
  // transparent index, moving its left and top by what was cut; a frame of nothing but that index is cleared
  // (extensions included). Colour table, other extensions and the logical screen stay.
  void Crop();
  // Pixels that show the same colour as previous already shows at their place become transparent; previous is
  // the frame whose picture is on screen when this one is drawn (nullptr allowed). A frame that was not
  // transparent takes a transparent index: another frame's (global colours only, never one of its own pixel
  // values) or a black entry appended to its active table. Returns whether a pixel changed.
  // With shared (the document's frames as they are, see TGIFSharedTransparency), the other frame's index is looked
  // up there instead of walking every frame, and shared learns this frame's new index.
  bool Merge(TGIFSubImage* previous, TGIFSharedTransparency* shared = nullptr);
  // Every pixel of value from (held or fill) becomes to; tables and extensions stay.
  void ReplaceIndex(std::uint8_t from, std::uint8_t to);

 private:
  // Import steps (document/FrameImport.cpp).
  void CopyFrame(const TGIFSubImage& source);
  void ImportBitmap(const TBitmap& source);
  void ImportGraphic(const TGraphic& source);
  // Makes the pixels that mask marks (non-zero at 8 bits per pixel) transparent with a black entry appended to
  // the local table, when the table has room after optimization.
  void ApplyMask(TBitmap& mask);

  std::unique_ptr<TBitmap> bitmap_;  // rendered picture, made on demand
  std::unique_ptr<TBitmap> mask_;    // transparency mask, made with the bitmap
  bool needMask_ = true;
  PaletteHandle palette_;
  // Completes the held rows to the whole buffer.
  void Expand() const;
  // While decoding: makes rows up to `rows` held, rows new to the buffer set to the fill value.
  void HoldRows(int rows);
  void CheckPixelsKept() const;

  // heldRows_ x Width bytes; completed on demand by const accessors, hence mutable.
  mutable std::vector<std::uint8_t> data_;
  mutable int heldRows_ = 0;
  std::uint8_t fill_ = 0;  // the value of every row from heldRows_ on
  bool hasImage_ = false;
  bool pixelsKept_ = true;
  mutable std::vector<std::uint8_t> fillRow_;  // one row of fill_, made on demand for Row
  TGIFLocalColorMap colorMap_;
  TImageDescriptor imageDescriptor_;
  TGIFExtensionList extensions_;
  bool transparent_ = false;
  TGIFGraphicControlExtension* gce_ = nullptr;  // not owned
};
