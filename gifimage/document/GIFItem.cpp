// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/GIFItem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/format/LZWDecoder.h"
#include "gifimage/format/LZWEncoder.h"
#include "gifimage/format/StreamHelpers.h"

// ---- TGIFItem ----

void TGIFItem::Warning(TGIFSeverity severity, const std::string& message) {
  // An item made without a document has no handler to reach, so its warning is dropped.
  if (image_) image_->Warning(this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& fileName) {
  WriteFileSafely(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

// The stream is a local, so the file is closed when LoadFromStream raises as well.
void TGIFItem::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

// ---- TGIFList ----

TGIFList::~TGIFList() { Clear(); }

// Accepts 0 ... limit - 1; the caller picks the limit. With 3 items, Delete passes 3 and takes 0
// ... 2, while Insert passes 4, so that index 3 appends.
void TGIFList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) {
    char message[64];
    std::snprintf(message, sizeof message, SListIndexError, index);
    throw EListError(message);
  }
}

void TGIFList::CheckItem(const TGIFItem&) const {}

// The class check comes first: a refused item keeps its old list_ and is freed by the caller's
// unique_ptr, with the list unchanged. Once list_ is set, a frame's destructor can take itself out
// of the list.
void TGIFList::Adopt(TGIFItem& item) {
  CheckItem(item);
  item.list_ = this;
}

// Returns the new item's position. A null item raises, so lookups need not expect empty slots.
int TGIFList::Add(std::unique_ptr<TGIFItem> item) {
  if (!item) RaiseGIFError(sUnsupportedClass);
  Adopt(*item);
  items_.push_back(std::move(item));
  return GetCount() - 1;
}

void TGIFList::Insert(int index, std::unique_ptr<TGIFItem> item) {
  CheckIndex(index, GetCount() + 1);
  if (!item) RaiseGIFError(sUnsupportedClass);
  Adopt(*item);
  items_.insert(items_.begin() + index, std::move(item));
}

void TGIFList::Delete(int index) {
  CheckIndex(index, GetCount());
  // Out of the list before it is freed, so its destructor finds nothing to remove.
  std::unique_ptr<TGIFItem> item = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  // Cleared before the item is freed: the destructor of TGIFSubImage calls Remove on the list it
  // still points to.
  item->list_ = nullptr;
  item.reset();
}

// Gives up ownership without freeing: the caller has to free the item, or is its destructor
// already. Releasing the pointer keeps the list from deleting a frame a second time when the frame
// is being destroyed directly. Returns the old position, or -1 for an item that is not here.
int TGIFList::Remove(TGIFItem* item) {
  const int index = IndexOf(item);
  if (index < 0) return -1;
  TGIFItem* released = items_[static_cast<std::size_t>(index)].release();
  released->list_ = nullptr;
  items_.erase(items_.begin() + index);
  return index;
}

// The items are moved out first, so the list is already empty while their destructors run, and
// every list_ is cleared before the first item is freed, so none of them calls back into Remove.
void TGIFList::Clear() {
  std::vector<std::unique_ptr<TGIFItem>> items = std::move(items_);
  items_.clear();
  for (const auto& item : items) item->list_ = nullptr;
  for (auto& item : items) item.reset();
}

// Deletes many items in one pass instead of shifting the rest for each. Items past the end of
// doomed are kept. With A B C D and doomed {false, true, true}, A stays at 0, D moves from 3 to 1,
// and the list is cut to 2.
void TGIFList::DeleteMarked(const std::vector<bool>& doomed) {
  std::vector<std::unique_ptr<TGIFItem>> freed;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i < doomed.size() && doomed[i]) {
      items_[i]->list_ = nullptr;
      freed.push_back(std::move(items_[i]));
    } else {
      // While nothing has been dropped yet, this moves a unique_ptr onto itself, which leaves its
      // pointer intact.
      items_[kept++] = std::move(items_[i]);
    }
  }
  // The slots cut off here were moved from and hold null, so nothing is freed by the cut; the
  // doomed items go afterwards, when the list is consistent again.
  items_.resize(kept);
  while (!freed.empty()) freed.pop_back();
}

void TGIFList::Exchange(int index1, int index2) {
  CheckIndex(index1, GetCount());
  CheckIndex(index2, GetCount());
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
}

// The target is the position after the removal: Move(0, 2) on A B C D gives B C A D. Both indexes
// are checked before anything is taken out, so a bad one leaves the list as it was.
void TGIFList::Move(int from, int to) {
  if (from == to) return;
  CheckIndex(to, GetCount());
  CheckIndex(from, GetCount());
  std::unique_ptr<TGIFItem> item = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
}

// Compares addresses, not contents, and searches linearly.
int TGIFList::IndexOf(const TGIFItem* item) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items_[static_cast<std::size_t>(i)].get() == item) return i;
  return -1;
}

// The list keeps ownership; the pointer lasts until the item is deleted or replaced and freed.
TGIFItem* TGIFList::GetItem(int index) const {
  CheckIndex(index, GetCount());
  return items_[static_cast<std::size_t>(index)].get();
}

// Hands the replaced item back to the caller, who then owns it; dropping the result frees it. The
// new item is checked before the exchange, so a refusal leaves the old one in place.
std::unique_ptr<TGIFItem> TGIFList::SetItem(int index, std::unique_ptr<TGIFItem> item) {
  CheckIndex(index, GetCount());
  if (!item) RaiseGIFError(sUnsupportedClass);
  Adopt(*item);
  std::unique_ptr<TGIFItem> previous = std::exchange(items_[static_cast<std::size_t>(index)], std::move(item));
  // The old item no longer belongs here, so its destructor must not look for itself in this list.
  previous->list_ = nullptr;
  return previous;
}

void TGIFList::Warning(TGIFSeverity severity, const std::string& message) {
  if (image_) image_->Warning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
  for (const auto& item : items_) item->SaveToStream(stream);
}

// ---- TGIFExtensionList ----

void TGIFExtensionList::CheckItem(const TGIFItem& item) const {
  // Add, Insert and SetItem all pass through this check, which is what makes the static_cast in
  // GetExtension valid.
  if (!dynamic_cast<const TGIFExtension*>(&item)) RaiseGIFError(sUnsupportedClass);
}

TGIFExtension* TGIFExtensionList::GetExtension(int index) const { return static_cast<TGIFExtension*>(GetItem(index)); }

std::unique_ptr<TGIFItem> TGIFExtensionList::SetExtension(int index, std::unique_ptr<TGIFExtension> extension) {
  return SetItem(index, std::move(extension));
}

// Reads extensions up to the next image separator (0x2C) or trailer (0x3B) and puts that byte back
// for the caller. At the end of the stream it returns with what it has.
void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage& frame) {
  std::uint8_t b;
  if (!TryReadByte(stream, b)) return;
  while (b != 0x2C && b != 0x3B) {
    // An unexpected byte ends the extensions with a warning and is also put back;
    // TGIFSubImage::LoadFromStream takes a zero there as the end of a frame without pixels.
    if (b != 0x21) {
      Warning(gsWarning, sBadExtensionLabel);
      break;
    }
    TGIFExtensionClass extensionClass = TGIFExtension::FindExtension(stream);
    if (!extensionClass || !extensionClass->Create) RaiseGIFError(sUnknownExtension);
    // One byte back after the class lookup, so that the extension reads that byte itself.
    stream.Seek(-1, soCurrent);
    std::unique_ptr<TGIFExtension> extension = extensionClass->Create(frame);
    extension->LoadFromStream(stream);  // on failure the unique_ptr frees it
    // Added once it has been read completely; if reading raises, the list still holds the
    // extensions before it.
    Add(std::move(extension));
    if (!TryReadByte(stream, b)) return;
  }
  stream.Seek(-1, soCurrent);
}

// ---- TGIFImageList ----

void TGIFImageList::CheckItem(const TGIFItem& item) const {
  if (!dynamic_cast<const TGIFSubImage*>(&item)) RaiseGIFError(sUnsupportedClass);
}

// The cast relies on CheckItem, which admits nothing but frames.
TGIFSubImage* TGIFImageList::GetImage(int index) const { return static_cast<TGIFSubImage*>(GetItem(index)); }

std::unique_ptr<TGIFItem> TGIFImageList::SetImage(int index, std::unique_ptr<TGIFSubImage> frame) {
  return SetItem(index, std::move(frame));
}

// Adds progress to the plain list's writing, counted in frames: three frames report 33, 67 and 100
// percent. The rectangle is empty and no redraw is asked for.
void TGIFImageList::SaveToStream(TStream& stream) {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    GetImage(i)->SaveToStream(stream);
    if (TGIFImage* document = Image()) {
      const int percent = static_cast<int>(std::nearbyint((i + 1) * 100.0 / count));
      if (document->OnProgress) document->OnProgress(*document, psRunning, percent, false, TRect{}, "Saving...");
    }
  }
}

void TGIFImageList::LoadFromStream(TStream& stream, TGIFImage& document) {
  // The read budget of this file's frames; a frame list read inside another read shares the outer one.
  struct TBudget {
    TGIFImage& Document;
    bool Outer;
    explicit TBudget(TGIFImage& document) : Document(document), Outer(document.readLeft_ >= 0) {
      // Clamped at 0 because a negative readLeft_ means that no read is under way; a negative
      // limit would otherwise switch the budget off.
      if (!Outer) Document.readLeft_ = std::max<std::int64_t>(0, Document.ReadPixelLimit());
    }
    ~TBudget() {
      // Runs when a frame raises too, so a failed read does not leave its budget behind for later
      // pixel growth.
      if (!Outer) Document.readLeft_ = -1;
    }
    TBudget(const TBudget&) = delete;
    TBudget& operator=(const TBudget&) = delete;
  } budget(document);
  for (;;) {
    std::uint8_t b = 0;
    bool got;
    // Skips zero bytes between blocks, including the one at which a frame of extensions stopped
    // without consuming it.
    while ((got = TryReadByte(stream, b)) && b == 0) {
    }
    // A stream that ends without a trailer is accepted, with the frames read so far.
    if (!got) return;
    stream.Seek(-1, soCurrent);
    // The trailer has been put back, so the list ends in front of it and it can still be read as a
    // block of its own.
    if (b == 0x3B) return;
    // A frame starts with an extension (0x21) or an image separator (0x2C). Anything else ends the
    // list with a warning and keeps the earlier frames.
    if (b != 0x21 && b != 0x2C) {
      Warning(gsWarning, sUnknownBlock);
      return;
    }
    auto frame = std::make_unique<TGIFSubImage>(&document);
    frame->LoadFromStream(stream);
    // Added after it has been read: a frame that raises is freed and leaves the earlier ones in
    // place, and during the read the list's count is the number of frames before this one, on
    // which Decompress relies for TGIFKeptPixels::FirstFrame.
    const int index = Add(std::move(frame));
    if (document.OnProgress) {
      // Progress follows the bytes consumed, since the number of frames is not known ahead:
      // position 300 of 1200 reports 25 percent.
      const std::int64_t size = stream.Size();
      const int percent =
          size > 0 ? static_cast<int>(std::nearbyint(static_cast<double>(stream.Position()) * 100.0 / size)) : 0;
      try {
        document.OnProgress(document, psRunning, percent, GIFImageRenderOnLoad, TRect{}, "Loading...");
      } catch (...) {
        // A handler that aborts takes the frame it was told about with it.
        Delete(index);
        throw;
      }
    }
  }
}

// ---- TGIFHeader ----

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), colorMap_(this) {}

TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::Assign(const TPersistent& source) {
  if (const auto* header = dynamic_cast<const TGIFHeader*>(&source)) {
    if (header == this) return;
    colorMap_.Assign(header->colorMap_);
    screenDescriptor_.ScreenWidth = header->screenDescriptor_.ScreenWidth;
    screenDescriptor_.ScreenHeight = header->screenDescriptor_.ScreenHeight;
    screenDescriptor_.PackedFields = header->screenDescriptor_.PackedFields;
    screenDescriptor_.BackgroundColorIndex = header->screenDescriptor_.BackgroundColorIndex;
    screenDescriptor_.AspectRatio = header->screenDescriptor_.AspectRatio;
  } else if (const auto* colorMap = dynamic_cast<const TGIFColorMap*>(&source)) {
    // Clear would empty the header's own table before it could be copied from.
    if (colorMap == &colorMap_) return;
    // A colour table alone carries no screen, so the descriptor goes back to its defaults.
    Clear();
    colorMap_.Assign(*colorMap);
  } else {
    TGIFItem::Assign(source);
  }
}

// Answers for the header's own fields: a sorted table and an aspect ratio are 89a features. The
// document's GetVersion covers the frames.
TGIFVersion TGIFHeader::GetVersion() const {
  return (colorMap_.Sorted() || screenDescriptor_.AspectRatio != 0) ? gv89a : gv87a;
}

void TGIFHeader::Clear() {
  colorMap_.Clear();
  screenDescriptor_ = TGIFScreenDescriptor{};
}

// Rebuilds the packed byte from the current tables. SaveToStream calls it just before packing the
// descriptor, as table changes made since then are not reflected in the byte by themselves.
void TGIFHeader::Prepare() {
  // With a document the depth covers every table; a lone header knows only its own.
  const int resolution = image_ ? image_->GetColorResolution() : GetColorResolution();
  // A wider local table must not widen the global size field: the field has to match the entries written.
  const int bits = (colorMap_.Count() > 0 || !image_) ? GetBitsPerPixel() : image_->GetBitsPerPixel();
  int packed = 0;
  if (colorMap_.Count() > 0)
    packed = gifpacked::kGlobalColorTable | (colorMap_.Sorted() ? gifpacked::kGlobalSorted : 0);
  // A resolution of -1 (no colours anywhere) gives 0x70 and a size of 7, as the arithmetic says.
  packed |= (resolution * (1 << gifpacked::kColorResolutionShift)) & gifpacked::kColorResolution;
  // With 256 unsorted global colours and no wider local table, the resolution is 7 and the depth
  // 8: 0x80 for the table, 0x70 for the resolution and 7 for the size make 0xF7.
  packed |= gifpacked::TableSizeField(bits);
  screenDescriptor_.PackedFields = static_cast<std::uint8_t>(packed);
}

void TGIFHeader::SaveToStream(TStream& stream) {
  const TGIFVersion version = image_ ? image_->GetVersion() : GetVersion();
  // A document without frames has version gvUnknown, so saving it raises here, before a byte is
  // written.
  if (version == gvUnknown) RaiseGIFError(sUnknownVersion);
  stream.Write("GIF", 3);
  stream.Write(GIFVersions[version].data(), 3);
  Prepare();
  std::uint8_t bytes[TGIFScreenDescriptor::Size];
  screenDescriptor_.Pack(bytes);
  stream.Write(bytes, sizeof bytes);
  // Prepare has just set this flag from the table's count, so the table is written exactly when
  // the descriptor announces it.
  if (screenDescriptor_.PackedFields & gifpacked::kGlobalColorTable) colorMap_.SaveToStream(stream);
}

// Accepts the signature in either letter case, at the start or after four leading bytes. The three
// version characters are read but not examined.
void TGIFHeader::LoadFromStream(TStream& stream) {
  const std::int64_t start = stream.Position();
  char signature[6];
  ReadExact(stream, signature, 6);
  auto isGIF = [&] {
    return std::toupper(static_cast<unsigned char>(signature[0])) == 'G' &&
           std::toupper(static_cast<unsigned char>(signature[1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(signature[2])) == 'F';
  };
  if (!isGIF()) {
    // Data preceded by a 4-byte length prefix.
    stream.SetPosition(start + 4);
    ReadExact(stream, signature, 6);
    if (!isGIF()) RaiseGIFError(sBadSignature);
  }
  std::uint8_t bytes[TGIFScreenDescriptor::Size];
  ReadExact(stream, bytes, sizeof bytes);
  screenDescriptor_ = TGIFScreenDescriptor::Unpack(bytes);
  // The number of entries comes from the size field. Without the flag the table is emptied, so
  // that colours of an earlier load do not survive.
  if (screenDescriptor_.PackedFields & gifpacked::kGlobalColorTable)
    colorMap_.LoadFromStream(stream, gifpacked::TableEntries(screenDescriptor_.PackedFields));
  else
    colorMap_.Clear();
}

// With a table, an index past its end is replaced by 0 with a warning. With an empty table the
// index is stored unchecked, so it can be set before the colours are.
void TGIFHeader::SetBackgroundColorIndex(int index) {
  if (colorMap_.Count() > 0 && index >= colorMap_.Count()) {
    Warning(gsWarning, sBadColorIndex);
    index = 0;
  }
  screenDescriptor_.BackgroundColorIndex = static_cast<std::uint8_t>(index);
}

TColor TGIFHeader::GetBackgroundColor() { return colorMap_.GetColor(screenDescriptor_.BackgroundColorIndex); }

// The descriptor can hold just an index, so the colour has to have a place in the global table
// first.
void TGIFHeader::SetBackgroundColor(TColor color) { SetBackgroundColorIndex(colorMap_.AddUnique(color)); }

// ---- TGIFTrailer ----

void TGIFTrailer::SaveToStream(TStream& stream) { PutByte(stream, 0x3B); }

// The end of the stream passes silently for a trailer; a different byte is consumed and warned
// about.
void TGIFTrailer::LoadFromStream(TStream& stream) {
  std::uint8_t b;
  if (TryReadByte(stream, b) && b != 0x3B) Warning(gsWarning, sBadTrailer);
}

// ---- TGIFSubImage ----

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), colorMap_(this), extensions_(image) {}

// Takes care of a frame that is destroyed directly: Remove makes the list release its pointer. The
// list's own deletions clear list_ beforehand and skip this step.
TGIFSubImage::~TGIFSubImage() {
  if (TGIFList* list = List()) list->Remove(this);
  Clear();
}

// A sorted local table or an extension of whatever kind needs 89a.
TGIFVersion TGIFSubImage::GetVersion() const {
  return (colorMap_.Sorted() || extensions_.GetCount() > 0) ? gv89a : gv87a;
}

void TGIFSubImage::Prepare() {
  if (colorMap_.Count() > 0) {
    imageDescriptor_.PackedFields =
        static_cast<std::uint8_t>(gifpacked::kLocalColorTable | (colorMap_.Sorted() ? gifpacked::kLocalSorted : 0) |
                                  gifpacked::TableSizeField(colorMap_.GetBitsPerPixel()));
  } else {
    // Without a local table, its flag, sort bit and size must go, or a reader would look for
    // colours that are not written; the interlace and reserved bits stay.
    imageDescriptor_.PackedFields &= gifpacked::kInterlaced | gifpacked::kImageReserved;
  }
}

void TGIFSubImage::SaveToStream(TStream& stream) {
  // Extensions precede the image they apply to.
  extensions_.SaveToStream(stream);
  // A frame without pixels contributes only its extensions.
  if (GetEmpty()) return;
  // Must come before Pack, so that the descriptor announces the colour table written after it.
  Prepare();
  std::uint8_t bytes[TImageDescriptor::Size];
  imageDescriptor_.Pack(bytes);
  stream.Write(bytes, sizeof bytes);
  colorMap_.SaveToStream(stream);  // nothing for an empty table
  Compress(stream);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
  Clear();
  extensions_.LoadFromStream(stream, *this);
  std::uint8_t b;
  // The stream may end after the extensions; the frame then holds just those.
  if (!TryReadByte(stream, b)) return;
  stream.Seek(-1, soCurrent);
  // The trailer, or a zero byte after the extensions: a frame of extensions only.
  if (b == 0x3B || b == 0x00) return;
  std::uint8_t bytes[TImageDescriptor::Size];
  ReadExact(stream, bytes, sizeof bytes);
  imageDescriptor_ = TImageDescriptor::Unpack(bytes);
  // One zero side replaces both: 0 x 50 on a 320 x 200 screen becomes 320 x 200. Without a
  // document the size becomes 0 x 0 and Decompress stores no pixels.
  if (imageDescriptor_.Width == 0 || imageDescriptor_.Height == 0) {
    if (image_) {
      imageDescriptor_.Width = image_->Header().ScreenDescriptor().ScreenWidth;
      imageDescriptor_.Height = image_->Header().ScreenDescriptor().ScreenHeight;
    } else {
      imageDescriptor_.Width = imageDescriptor_.Height = 0;
    }
    Warning(gsWarning, sBadScreenSize);
  }
  // The reading document's picture limits, before the frame's colour table and pixels.
  if (image_) image_->PictureLimits().Check(imageDescriptor_.Width, imageDescriptor_.Height);
  if (imageDescriptor_.PackedFields & gifpacked::kLocalColorTable)
    colorMap_.LoadFromStream(stream, gifpacked::TableEntries(imageDescriptor_.PackedFields));
  Decompress(stream);
  // Called for its effect, building the frame's bitmap during the load; the result is not needed
  // here.
  if (GIFImageRenderOnLoad) GetBitmap();
}

// Decodes row by row, asking for memory as rows arrive, so a large size in the descriptor with
// little data behind it does not take the whole frame's memory.
void TGIFSubImage::Decompress(TStream& stream) {
  FreeImage();
  const std::int64_t size = std::int64_t(imageDescriptor_.Width) * imageDescriptor_.Height;
  const std::int64_t limit = image_ ? image_->FrameLimits().MaxFramePixels : GIFImageMaxFramePixels;
  // Checked on the 64-bit product before any pixel memory is taken: 65535 x 65535 is 4294836225,
  // beyond 32 bits.
  if (size > limit || size > INT32_MAX) throw EOutOfMemory(SOutOfMemory);
  TLZWDecodeTarget target;
  target.Interlaced = GetInterlaced();
  // Pixels the data does not reach become transparent when the frame has a transparent colour.
  // This needs the graphic control extension, so the extensions have to be read first.
  if (transparent_ && gce_) target.Fill = static_cast<std::uint8_t>(gce_->GetTransparentColorIndex());
  std::vector<std::uint8_t> scratch;
  TLZWRowStore rows;
  if (size > 0) {
    // Set before decoding, so a frame whose data stops early still counts as having an image, its
    // missing rows standing for fill_.
    hasImage_ = true;
    fill_ = target.Fill;
    target.Width = imageDescriptor_.Width;
    target.Height = imageDescriptor_.Height;
    const TGIFKeptPixels kept = image_ ? image_->KeptPixels() : TGIFKeptPixels::All;
    // The frame being read is not in the list yet, so a count of 0 means that it is the first.
    pixelsKept_ =
        kept == TGIFKeptPixels::All || (kept == TGIFKeptPixels::FirstFrame && image_->Images().GetCount() == 0);
    if (pixelsKept_) {
      rows = [this](int y, int count) {
        // Interlaced rows come out of order: a request for row 8 with one row held grows the frame
        // to 9 rows, rows 1 to 8 filled with fill_ until they are decoded. Growth may move the
        // buffer, so an earlier returned pointer is not to be used after the next request.
        if (y + count > heldRows_) HoldRows(y + count);
        return data_.data() + std::size_t(y) * std::size_t(Width());
      };
    } else {
      // The decoder still needs somewhere to write, so it gets a buffer reused for each request.
      // The data is consumed and checked as usual, and the stream ends up at the same place as
      // when pixels are kept.
      rows = [&scratch, this](int, int count) {
        scratch.resize(std::size_t(count) * std::size_t(Width()));
        return scratch.data();
      };
    }
  }
  DecompressLZWRows(stream, target, rows, [this](const std::string& message) { Warning(gsWarning, message); });
  // A frame its data did not fill gives back the room grown ahead of the rows.
  if (data_.capacity() > data_.size()) data_.shrink_to_fit();
}

void TGIFSubImage::Compress(TStream& stream) {
  TEncodeSource source;
  // A frame that holds only some of its rows is written from a whole copy, freed again afterwards.
  CheckPixelsKept();
  std::vector<std::uint8_t> whole;
  const std::uint8_t* pixels = data_.data();
  if (!GetEmpty() && heldRows_ < Height()) {
    whole.reserve(std::size_t(Width()) * Height());
    whole.assign(data_.begin(), data_.end());
    // The rows that are not held consist of fill_. For 10 x 100 pixels with 40 rows held, 400
    // bytes are copied and 600 added.
    whole.resize(std::size_t(Width()) * Height(), fill_);
    pixels = whole.data();
  }
  source.Pixels = pixels;
  source.Width = GetEmpty() ? 0 : imageDescriptor_.Width;
  source.Height = GetEmpty() ? 0 : imageDescriptor_.Height;
  source.Interlaced = GetInterlaced();
  // A local table limits pixels to its real entries: 200 colours take 8 bits, yet index 200 is
  // already out of range.
  if (colorMap_.Count() > 0) {
    source.BitsPerPixel = colorMap_.GetBitsPerPixel();
    source.ColorLimit = colorMap_.Count();
  } else {
    // Only the tables that are written count: an empty frame's local table would otherwise widen the limit
    // for pixels that no written table covers, and the file could not be saved again once read back.
    source.BitsPerPixel = image_ ? image_->GetWrittenBitsPerPixel() : 0;
    // Without a local table the limit is the full range of the depth, such as 16 for 4 bits.
    source.ColorLimit = 1 << source.BitsPerPixel;
  }
  if (image_ && image_->Compression() == gcRLE)
    CompressRLE(stream, source);
  else
    CompressLZW(stream, source);
}

void TGIFSubImage::Clear() {
  extensions_.Clear();
  colorMap_.Clear();
  FreeImage();
  imageDescriptor_.Height = 0;
  imageDescriptor_.Width = 0;
  transparent_ = false;
  // Reset together with the extensions emptied above; left set, Decompress would take its fill
  // from an extension that is gone.
  gce_ = nullptr;
  bitmap_.reset();
  FreeMask();
}

// Allocates the whole frame with index 0, so the descriptor's size has to be set beforehand. A
// zero side leaves the frame empty.
void TGIFSubImage::NewImage() {
  FreeImage();
  // Up to 65535 x 65535 fits 64 bits, not the 32 of DataSize(); the limit keeps it well inside both.
  const std::int64_t size = std::int64_t(imageDescriptor_.Width) * imageDescriptor_.Height;
  if (size <= 0) return;
  const std::int64_t limit = image_ ? image_->FrameLimits().MaxFramePixels : GIFImageMaxFramePixels;
  if (size > limit || size > INT32_MAX) throw EOutOfMemory(SOutOfMemory);
  try {
    data_.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    // Turned into the exception the size limit raises, so callers handle one kind of failure.
    throw EOutOfMemory(SOutOfMemory);
  }
  heldRows_ = imageDescriptor_.Height;
  hasImage_ = true;
}

// Grows data_ to the first rows rows, new pixels getting fill_. It is meant for growth: fewer rows
// than held would cut pixels off.
void TGIFSubImage::HoldRows(int rows) {
  const std::size_t width = std::size_t(Width());
  const std::size_t needed = std::size_t(rows) * width;
  if (needed > data_.capacity()) {
    // Doubling, within the frame's size, so that rows cost amortised constant time; the growth is what the read
    // budget is charged.
    const std::size_t whole = width * std::size_t(Height());
    // For 100 x 50 pixels with a capacity of 1000, row 11 needs 1100 and gets 2000. From 4000 the
    // next step is 5000, the whole frame, not 8000.
    const std::size_t capacity = std::min(whole, std::max(needed, 2 * data_.capacity()));
    // Charged before the memory is reserved, so a file over its budget is refused without
    // allocating.
    if (image_) image_->TakeReadPixels(static_cast<std::int64_t>(capacity - data_.capacity()));
    try {
      data_.reserve(capacity);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(SOutOfMemory);
    }
  }
  data_.resize(needed, fill_);
  heldRows_ = rows;
}

// Turns implied rows into stored ones. It is const because the picture stays the same, but data_
// may move, which invalidates pointers obtained from Row before.
void TGIFSubImage::Expand() const {
  CheckPixelsKept();
  if (GetEmpty() || heldRows_ >= Height()) return;
  try {
    data_.reserve(std::size_t(Width()) * Height());
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  data_.resize(std::size_t(Width()) * Height(), fill_);
  heldRows_ = Height();
}

// The reverse of Expand: cuts rows at the bottom that consist of fill_, since Row and Expand can
// reproduce them. A frame of one colour ends up with no stored rows.
void TGIFSubImage::Compact() {
  if (GetEmpty() || !pixelsKept_ || heldRows_ == 0) return;
  const std::size_t width = std::size_t(Width());
  // With every row held, fill_ stands for no pixel and may be chosen anew: if the last two of 4
  // rows are all 7, it becomes 7 and two rows remain. With rows missing it is their colour and
  // must not change.
  if (heldRows_ == Height()) fill_ = data_.back();
  int rows = heldRows_;
  const auto uniform = [&](int y) {
    const std::uint8_t* row = data_.data() + std::size_t(y) * width;
    return std::all_of(row, row + width, [this](std::uint8_t p) { return p == fill_; });
  };
  while (rows > 0 && uniform(rows - 1)) --rows;
  if (rows == heldRows_) return;
  data_.resize(std::size_t(rows) * width);
  data_.shrink_to_fit();
  heldRows_ = rows;
}

// Raises instead of letting fill_ pass for pixels that were decoded and dropped.
void TGIFSubImage::CheckPixelsKept() const {
  if (!pixelsKept_) RaiseGIFError(sPixelsNotKept);
}

// Reads a row without expanding the frame. Rows beyond the held ones share one buffer, so the
// result is for reading and y must lie within the frame.
const std::uint8_t* TGIFSubImage::Row(int y) const {
  CheckPixelsKept();
  if (y < heldRows_) return data_.data() + std::size_t(y) * std::size_t(Width());
  // The shared row has one value throughout, so its length and first byte tell whether it still
  // fits.
  if (fillRow_.size() != std::size_t(Width()) || (!fillRow_.empty() && fillRow_[0] != fill_))
    fillRow_.assign(std::size_t(Width()), fill_);
  return fillRow_.data();
}

// Gives access to the full Width() x Height() pixels, so missing rows are stored first. nullptr
// for an empty frame; the pointer lasts until the pixels are compacted, replaced or freed.
std::uint8_t* TGIFSubImage::Data() {
  if (GetEmpty()) return nullptr;
  Expand();
  return data_.data();
}

const std::uint8_t* TGIFSubImage::Data() const {
  if (GetEmpty()) return nullptr;
  Expand();
  return data_.data();
}

void TGIFSubImage::FreeImage() {
  data_.clear();
  // clear alone keeps the capacity, and HoldRows charges the read budget for capacity growth.
  data_.shrink_to_fit();
  heldRows_ = 0;
  fill_ = 0;
  hasImage_ = false;
  // Nothing has been dropped from a frame without an image, so access must not raise for it.
  pixelsKept_ = true;
}

bool TGIFSubImage::GetEmpty() const {
  return !hasImage_ || imageDescriptor_.Width == 0 || imageDescriptor_.Height == 0;
}

// The local table comes first, then the global one if it has colours, else the empty local one, so
// the result may have no entries. Changing a returned global table affects the other frames that
// use it.
TGIFColorMap& TGIFSubImage::GetActiveColorMap() {
  if (colorMap_.Count() > 0 || !image_) return colorMap_;
  TGIFGlobalColorMap& global = image_->Header().ColorMap();
  return global.Count() > 0 ? static_cast<TGIFColorMap&>(global) : colorMap_;
}

void TGIFSubImage::SetPalette(HPALETTE handle) {
  if (handle == palette_.get()) return;
  // Decided before palette_ lets go of the old handle. A cached bitmap that already uses the new
  // one can stay.
  const bool dropBitmap = bitmap_ && bitmap_->Palette() != handle;
  palette_.reset(handle);
  if (dropBitmap) {
    bitmap_.reset();
    if (image_) {
      // Marked before the notification, so that handlers already see the change as one of the
      // palette.
      image_->SetPaletteModified(true);
      image_->NotifyChanged();
    }
  }
}

void TGIFSubImage::FreeMask() {
  mask_.reset();
  // Records that the mask has to be made again.
  needMask_ = true;
}
