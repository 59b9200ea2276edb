// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/Extensions.h"

#include <algorithm>
#include <cstring>

#include "gifimage/common/Errors.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/Registry.h"
#include "gifimage/format/StreamHelpers.h"

namespace {

// Gives every class a creator of the same signature, so that its address fits the class records
// below.
template <class T>
std::unique_ptr<TGIFExtension> CreateFor(TGIFSubImage& frame) {
  return std::make_unique<T>(frame);
}

// The base application class as an object: the reader makes one when the block size names no kind, and its
// LoadFromStream then fails on the size or the missing identifier before any data is read.
class TGIFBaseAppExtension : public TGIFApplicationExtension {
 public:
  using TGIFApplicationExtension::TGIFApplicationExtension;
  void SaveData(TStream&) override { RaiseGIFError(sUnknownExtension); }
  void LoadData(TStream&) override { RaiseGIFError(sUnknownExtension); }
};

}  // namespace

// The null creator marks a class that cannot be instantiated. Each record's third member is the
// question that FindExtension asks to narrow the class down.
const TGIFExtensionClassInfo TGIFExtension::Class = {"TGIFExtension", nullptr, &TGIFExtension::FindSubExtension};
const TGIFExtensionClassInfo TGIFGraphicControlExtension::Class = {
    "TGIFGraphicControlExtension", &CreateFor<TGIFGraphicControlExtension>, &TGIFExtension::FindSubExtension};
const TGIFExtensionClassInfo TGIFTextExtension::Class = {"TGIFTextExtension", &CreateFor<TGIFTextExtension>,
                                                         &TGIFExtension::FindSubExtension};
const TGIFExtensionClassInfo TGIFCommentExtension::Class = {"TGIFCommentExtension", &CreateFor<TGIFCommentExtension>,
                                                            &TGIFExtension::FindSubExtension};
// Its creator makes the stand-alone TGIFBaseAppExtension, while the class record still identifies
// the application level in FindSubExtension.
const TGIFExtensionClassInfo TGIFApplicationExtension::Class = {
    "TGIFApplicationExtension", &CreateFor<TGIFBaseAppExtension>, &TGIFApplicationExtension::FindSubExtension};
const TGIFExtensionClassInfo TGIFUnknownAppExtension::Class = {
    "TGIFUnknownAppExtension", &CreateFor<TGIFUnknownAppExtension>, &TGIFApplicationExtension::FindSubExtension};
const TGIFExtensionClassInfo TGIFAppExtNSLoop::Class = {"TGIFAppExtNSLoop", &CreateFor<TGIFAppExtNSLoop>,
                                                        &TGIFApplicationExtension::FindSubExtension};

// ---- TGIFExtension ----

TGIFExtension::TGIFExtension(TGIFSubImage& frame) : TGIFItem(frame.Image()), frame_(&frame) {}

TGIFExtension::~TGIFExtension() {
  if (TGIFList* list = List()) list->Remove(this);
}

// Answering with itself ends the search, so a class without subclasses needs no override.
TGIFExtensionClass TGIFExtension::FindSubExtension(TGIFExtensionClass self, TStream&) { return self; }

TGIFExtensionClass TGIFExtension::FindExtension(TStream& stream) {
  // The stream stands on the label byte, one past the 0x21 that LoadFromStream reads first. The
  // position is restored at the end, so a caller has to step back one byte before loading.
  const std::int64_t position = stream.Position();
  std::uint8_t label;
  TGIFExtensionClass result = nullptr;
  if (TryReadByte(stream, label)) {
    TGIFExtensionClass asked = ExtensionRegistry().FindExtension(label);
    // Each answer is asked again until one answers with itself or with nothing. The built-in classes consume
    // bytes whenever they answer with another class, so the stream's end stops the search; the count of answers
    // that consumed nothing guards against registrations that would cycle.
    int idleAnswers = 0;
    // For a looping extension the application class reads size 11 and the identifier and answers
    // TGIFAppExtNSLoop. That class is asked next, sees the sub-block size 3, puts the byte back
    // and answers itself, which becomes the result.
    while (asked) {
      const std::int64_t before = stream.Position();
      TGIFExtensionClass answer = asked->FindSubExtension(asked, stream);
      if (answer == asked || !answer) {
        result = answer;
        break;
      }
      // The seventeenth answer that consumed nothing gives up with no class.
      if (stream.Position() == before && ++idleAnswers > 16) break;
      asked = answer;
    }
  }
  stream.SetPosition(position);
  return result;
}

void TGIFExtension::RegisterExtension(std::uint8_t label, TGIFExtensionClass extensionClass) {
  ExtensionRegistry().Add(label, extensionClass);
}

// Derived classes call this first: the extension introducer and the label precede all their own
// bytes.
void TGIFExtension::SaveToStream(TStream& stream) {
  PutByte(stream, 0x21);
  PutByte(stream, GetExtensionType());
}

// Checks that the object suits the block before a derived class reads its content; a wrong
// introducer and a wrong label raise different errors.
void TGIFExtension::LoadFromStream(TStream& stream) {
  std::uint8_t bytes[2];
  ReadExact(stream, bytes, 2);
  if (bytes[0] != 0x21) RaiseGIFError(sBadExtensionLabel);
  if (bytes[1] != GetExtensionType()) RaiseGIFError(sBadExtensionInstance);
}

// ---- TGIFGraphicControlExtension ----

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame) : TGIFExtension(frame) {
  // The first control extension becomes the frame's active one; a later one joins without
  // replacing it.
  if (!frame.GraphicControlExtension()) frame.SetGraphicControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  TGIFSubImage& frame = SubImage();
  if (GetTransparent()) frame.SetTransparentFlag(false);
  // Avoids a dangling pointer in the frame, yet leaves it alone when another control extension is
  // the active one.
  if (frame.GraphicControlExtension() == this) frame.SetGraphicControlExtension(nullptr);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  // The size and terminator of what is written, whatever the block read had: four bytes, then the end.
  TGIFGCERec record = gceData_;
  record.BlockSize = 4;
  record.Terminator = 0;
  std::uint8_t bytes[TGIFGCERec::Size];
  record.Pack(bytes);
  stream.Write(bytes, sizeof bytes);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  std::uint8_t bytes[TGIFGCERec::Size];
  gceData_.Pack(bytes);  // a short record keeps the bytes that did not arrive
  std::uint8_t size = 0;
  if (!TryReadByte(stream, size)) {
    Warning(gsWarning, sOutOfData);
    return;
  }
  // A block of another size than 4 gives its first four bytes (or those it has) and the rest of it is passed over,
  // as other readers do; then comes the terminator, one byte taken whatever it holds. Size 0 is the terminator.
  bool complete = size >= 4;
  const int fields = std::min<int>(size, 4);
  if (stream.Read(bytes + 1, fields) < fields) complete = false;
  gceData_ = TGIFGCERec::Unpack(bytes);
  gceData_.BlockSize = 4;
  gceData_.Terminator = 0;
  if (size > 0) {
    const std::int64_t skip = size - fields;
    std::uint8_t terminator = 0;
    if (stream.Size() - stream.Position() < skip) {
      stream.SetPosition(stream.Size());
      complete = false;
    } else {
      stream.Seek(skip, soCurrent);
      if (!TryReadByte(stream, terminator)) complete = false;
    }
  }
  if (!complete)
    Warning(gsWarning, sOutOfData);
  else if (GetTransparent())
    SubImage().SetTransparentFlag(true);
}

// The transparent state is kept twice, as a bit of the record and as a flag of the frame, so both
// are written together. The other packed bits are preserved.
void TGIFGraphicControlExtension::SetTransparent(bool value) {
  gceData_.PackedFields = static_cast<std::uint8_t>((gceData_.PackedFields & ~gifpacked::kTransparent) |
                                                    (value ? gifpacked::kTransparent : 0));
  SubImage().SetTransparentFlag(value);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
  TGIFColorMap& active = SubImage().GetActiveColorMap();
  // An empty active table cannot judge the index, so it is stored unchecked. With 16 colours,
  // index 16 brings a warning and is stored as 0.
  if (active.Count() > 0 && index >= active.Count()) {
    Warning(gsWarning, sBadColorIndex);
    index = 0;
  }
  gceData_.TransparentColorIndex = static_cast<std::uint8_t>(index);
}

// A stored index beyond the table warns and yields entry 0; an empty table raises.
TColor TGIFGraphicControlExtension::GetTransparentColor() {
  return SubImage().GetActiveColorMap().GetColor(gceData_.TransparentColorIndex);
}

void TGIFGraphicControlExtension::SetTransparentColor(TColor color) {
  // May append the colour to the active table, which can be the global one shared with other
  // frames. A full table raises and leaves the old index. The transparent flag is not touched.
  gceData_.TransparentColorIndex = static_cast<std::uint8_t>(SubImage().GetActiveColorMap().AddUnique(color));
}

void TGIFGraphicControlExtension::SetUserInput(bool value) {
  gceData_.PackedFields =
      static_cast<std::uint8_t>((gceData_.PackedFields & ~gifpacked::kUserInput) | (value ? gifpacked::kUserInput : 0));
}

void TGIFGraphicControlExtension::SetDisposal(TDisposalMethod method) {
  // The old method is masked out first, and the shifted value is masked too, so it cannot spill
  // into neighbouring bits.
  gceData_.PackedFields =
      static_cast<std::uint8_t>((gceData_.PackedFields & ~gifpacked::kDisposal) |
                                ((static_cast<unsigned>(method) << gifpacked::kDisposalShift) & gifpacked::kDisposal));
}

// ---- TGIFTextExtension ----

TGIFTextExtension::TGIFTextExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
TGIFTextExtension::~TGIFTextExtension() = default;

void TGIFTextExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  // The size of what is written: the twelve bytes of the record.
  TGIFPlainTextExtensionRec record = plainTextExtension_;
  record.BlockSize = 12;
  std::uint8_t bytes[TGIFPlainTextExtensionRec::Size];
  record.Pack(bytes);
  stream.Write(bytes, sizeof bytes);
  WriteTextBlocks(stream, text_);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  std::uint8_t bytes[TGIFPlainTextExtensionRec::Size];
  // Unlike the control extension, a record cut short raises here and leaves the old one in place.
  ReadExact(stream, bytes, sizeof bytes);
  plainTextExtension_ = TGIFPlainTextExtensionRec::Unpack(bytes);
  ReadTextBlocks(stream, text_);
}

// ---- TGIFCommentExtension ----

TGIFCommentExtension::TGIFCommentExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
TGIFCommentExtension::~TGIFCommentExtension() = default;

void TGIFCommentExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteTextBlocks(stream, comment_);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  ReadTextBlocks(stream, comment_);
}

// ---- TGIFApplicationExtension ----

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
TGIFApplicationExtension::~TGIFApplicationExtension() = default;

// Size 10: the raw kind. Size 11: the registered kind of the identifier, else the raw kind. An application block
// of more than 11 bytes is taken by its first 11 like size 11 (the reader skips the rest). Otherwise, or when the bytes
// are cut short (size 10: no class), the stream goes back and self is the answer.
TGIFAppExtensionClass TGIFApplicationExtension::FindSubExtension(TGIFAppExtensionClass self, TStream& stream) {
  const std::int64_t position = stream.Position();
  std::uint8_t size;
  // Without a size byte there is no class, and FindExtension ends with nothing.
  if (!TryReadByte(stream, size)) return nullptr;
  std::uint8_t bytes[TGIFApplicationRec::Size];
  if (size == 10) {
    // On success the size byte and the identifier stay consumed, so the next question begins at
    // the first data sub-block.
    if (stream.Read(bytes, 10) < 10) return nullptr;
    return &TGIFUnknownAppExtension::Class;
  }
  // Only the application block's own size (the first question, asked of the base class) may exceed 11; a data
  // sub-block of another length ends the search.
  const bool identifierBlock = size == 11 || (size > 11 && self == &TGIFApplicationExtension::Class);
  // A short read falls through to the restored position below, as does any other size.
  if (identifierBlock && stream.Read(bytes, 11) == 11) {
    // An identifier nobody registered is still kept, as raw blocks, so the extension can be
    // written back.
    TGIFAppExtensionClass found = AppExtensionRegistry().FindExtension(TGIFApplicationRec::Unpack(bytes));
    return found ? found : &TGIFUnknownAppExtension::Class;
  }
  stream.SetPosition(position);
  return self;
}

void TGIFApplicationExtension::RegisterExtension(const TGIFApplicationRec& identifier,
                                                 TGIFAppExtensionClass extensionClass) {
  AppExtensionRegistry().Add(identifier, extensionClass);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  // The record goes out at its full size even if the block it was loaded from announced another
  // one.
  PutByte(stream, TGIFApplicationRec::Size);
  std::uint8_t bytes[TGIFApplicationRec::Size];
  applicationData_.Pack(bytes);
  stream.Write(bytes, sizeof bytes);
  SaveData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  // At the end of the stream the size reads as 0 and is rejected by the test below.
  const std::uint8_t size = GetByte(stream);
  std::uint8_t bytes[TGIFApplicationRec::Size] = {};
  if (size < 10) RaiseGIFError(sInvalidAppExtensionSize);
  if (size == 10) {
    // With size 10 the last byte of the record keeps its initial 0.
    ReadExact(stream, bytes, 10);
  } else {
    ReadExact(stream, bytes, 11);
    // Size 20 skips 9 bytes, or only 4 if no more remain, so the position never passes the end.
    if (size > 11) stream.Seek(std::min<std::int64_t>(size - 11, stream.Size() - stream.Position()), soCurrent);
  }
  applicationData_ = TGIFApplicationRec::Unpack(bytes);
  LoadData(stream);
}

namespace {

template <std::size_t N>
std::string CharsToText(const std::array<char, N>& chars) {
  // The text ends at the first zero character or at the full width; padding blanks are part of it.
  std::size_t n = 0;
  while (n < N && chars[n] != '\0') ++n;
  return std::string(chars.data(), n);
}

template <std::size_t N>
void TextToChars(const std::string& text, std::array<char, N>& chars) {
  // Longer text is cut and shorter text is filled with blanks, so a short name reads back with its
  // padding.
  for (std::size_t i = 0; i < N; ++i) chars[i] = i < text.size() ? text[i] : ' ';
}

}  // namespace

std::string TGIFApplicationExtension::GetIdentifier() const { return CharsToText(applicationData_.Identifier); }
std::string TGIFApplicationExtension::GetAuthentication() const { return CharsToText(applicationData_.Authentication); }
void TGIFApplicationExtension::SetIdentifier(const std::string& text) {
  TextToChars(text, applicationData_.Identifier);
}
void TGIFApplicationExtension::SetAuthentication(const std::string& text) {
  TextToChars(text, applicationData_.Authentication);
}

// ---- TGIFBlock ----

TGIFBlock::TGIFBlock(int size)
    : size_(static_cast<std::uint8_t>(size)), data_(std::make_unique<std::uint8_t[]>(size_ + 1u)) {}

void TGIFBlock::SaveToStream(TStream& stream) const {
  PutByte(stream, size_);
  stream.Write(data_.get(), size_);
}

// The size byte has already been read by the caller, which needed it to construct the block.
// SaveToStream writes it itself.
void TGIFBlock::LoadFromStream(TStream& stream) { ReadExact(stream, data_.get(), size_); }

// ---- TGIFUnknownAppExtension ----

TGIFUnknownAppExtension::TGIFUnknownAppExtension(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {}
TGIFUnknownAppExtension::~TGIFUnknownAppExtension() = default;

void TGIFUnknownAppExtension::SaveData(TStream& stream) {
  for (const auto& block : blocks_) block->SaveToStream(stream);
  // The zero size ends the chain of sub-blocks.
  PutByte(stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream& stream) {
  blocks_.clear();
  std::uint8_t size;
  // Both a zero size and the end of the stream finish the list. A block whose data is cut short
  // raises, and the complete blocks before it stay.
  while (TryReadByte(stream, size) && size != 0) {
    auto block = std::make_unique<TGIFBlock>(size);
    block->LoadFromStream(stream);
    blocks_.push_back(std::move(block));
  }
}

// ---- TGIFAppExtNSLoop ----

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {
  // These serve a newly made extension; loading replaces them with what the stream holds, and
  // saving writes that back.
  SetIdentifier("NETSCAPE");
  SetAuthentication("2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
  // 03 01 loops u16le [05 02 buffer size u32le] 00
  std::uint8_t loop[4] = {0x03, 0x01, 0, 0};
  // The count is stored low byte first: 300 loops give 03 01 2C 01. A buffer size of 0 means its
  // sub-block is left out.
  gifbytes::PutU16(loop + 2, Loops);
  stream.Write(loop, sizeof loop);
  if (BufferSize != 0) {
    std::uint8_t buffer[6] = {0x05, 0x02, 0, 0, 0, 0};
    gifbytes::PutU32(buffer + 2, BufferSize);
    stream.Write(buffer, sizeof buffer);
  }
  PutByte(stream, 0);
}

void TGIFAppExtNSLoop::LoadData(TStream& stream) {
  // GetByte yields 0 at the end of the stream, which ends the loop like a terminator.
  for (;;) {
    const std::uint8_t n = GetByte(stream);
    if (n == 0) break;
    const std::uint8_t id = GetByte(stream);
    // The sub-block's size includes the id byte, so n = 3 leaves 2, exactly a loop count.
    int remaining = n - 1;
    // Only the low three bits of the id decide. Sub-blocks with other ids are skipped whole, and a
    // value that does not occur keeps what the object held before.
    if ((id & 7) == 1) {
      // Checked before reading, so a value never takes bytes that belong to the next sub-block.
      if (remaining < 2) RaiseGIFError(sInvalidData);
      std::uint8_t bytes[2];
      ReadExact(stream, bytes, 2);
      Loops = gifbytes::GetU16(bytes);
      remaining -= 2;
    } else if ((id & 7) == 2) {
      if (remaining < 4) RaiseGIFError(sInvalidData);
      std::uint8_t bytes[4];
      ReadExact(stream, bytes, 4);
      BufferSize = gifbytes::GetU32(bytes);
      remaining -= 4;
    }
    // Bytes beyond the known value are passed over, so the next round starts at a size byte.
    if (remaining > 0) {
      // Skipping past the end would leave the position beyond the data; stop at the end instead.
      const std::int64_t left = stream.Size() - stream.Position();
      if (remaining > left) {
        stream.Seek(0, soEnd);
        break;
      }
      stream.Seek(remaining, soCurrent);
    }
  }
}
