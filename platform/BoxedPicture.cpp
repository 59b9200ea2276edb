// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/BoxedPicture.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/MetafileProtocol.h"
#include "platform/PictureProtocol.h"

namespace pp = pictureprotocol;

namespace {

bool Starts(const std::uint8_t* head, std::size_t size, std::size_t at, std::string_view bytes) {
  return size >= at + bytes.size() && std::memcmp(head + at, bytes.data(), bytes.size()) == 0;
}

// The major brand of an ISO base media file: "ftyp" at 4, the brand at 8.
std::string_view MajorBrand(const std::uint8_t* head, std::size_t size) {
  if (!Starts(head, size, 4, "ftyp") || size < 12) return {};
  return {reinterpret_cast<const char*>(head + 8), 4};
}

// The limits of one exchange: the metafile renderers', with room for the largest picture the limit allows (the
// decoder holds the decoded frame and its libraries' working copies, up to about 24 bytes a pixel).
TChildLimits DecodeLimits(const TMetafileRendering& rendering, std::uint64_t maxPixels) {
  TChildLimits limits = rendering.Limits;
  limits.AddressSpace += maxPixels * 24;
  limits.MaxOutput = pp::ReplyHeaderSize + pp::ErrorHeaderSize + pp::MaxErrorBytes + maxPixels * 4;
  return limits;
}

// The parent's side of the protocol: the header reply is checked (against the picture limits too) before the
// decoder is told to send pixels, which go straight into the picture's memory.
class TDecodeTalk : public TChildConversation {
 public:
  TDecodeTalk(const std::string& kind, const TPictureLimits& limits, std::uint64_t maxPixels, bool headerOnly)
      : kind_(kind), limits_(limits), maxPixels_(maxPixels), headerOnly_(headerOnly) {}

  bool Take(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& answer, bool& closeInput) override {
    if (haveHeader_) return Pixels(data, size);
    // The header (or an error) arrives first, a byte at a time if need be; what follows the header is pixels.
    const bool error = head_.size() >= 4 && std::memcmp(head_.data(), pp::ErrorMagic, 4) == 0;
    const std::size_t want = error ? size : std::min(size, pp::ReplyHeaderSize - head_.size());
    head_.insert(head_.end(), data, data + want);
    if (head_.size() < 4) return true;
    if (std::memcmp(head_.data(), pp::ErrorMagic, 4) == 0) {
      if (!error && want < size) head_.insert(head_.end(), data + want, data + size);
      return head_.size() <= pp::ErrorHeaderSize + pp::MaxErrorBytes;
    }
    if (std::memcmp(head_.data(), pp::HeaderMagic, 4) != 0) return false;
    if (head_.size() < pp::ReplyHeaderSize) return true;
    ReadHeader();
    haveHeader_ = true;
    // Go, or (for the header alone) nothing: the input closes either way.
    if (!headerOnly_) answer.push_back(pp::Go);
    closeInput = true;
    return want == size || Pixels(data + want, size - want);
  }

  // After the child ended: the reason it gave, or "" when it gave none.
  std::string Reason() const {
    if (Complete()) return "";
    // A decoder that fails after its header sends the error in place of the pixels (and past their end, for a
    // picture of fewer bytes than the error).
    std::vector<std::uint8_t> at = haveHeader_ ? lead_ : head_;
    if (haveHeader_ && lead_.size() == received_) at.insert(at.end(), tail_.begin(), tail_.end());
    if (at.size() < pp::ErrorHeaderSize || std::memcmp(at.data(), pp::ErrorMagic, 4) != 0) return "";
    const std::uint32_t length = pp::GetU32(at.data() + 4);
    if (length > pp::MaxErrorBytes || at.size() != pp::ErrorHeaderSize + length) return "";
    std::string text(at.begin() + pp::ErrorHeaderSize, at.end());
    for (char& c : text)
      if (c < 0x20 || c >= 0x7F) c = ' ';
    return text;
  }

  bool HaveHeader() const { return haveHeader_; }
  bool Complete() const { return haveHeader_ && (headerOnly_ || (received_ == bytes_ && tail_.empty())); }
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  std::uint32_t Frames() const { return frames_; }
  TPixelMemory TakePixels() { return std::move(pixels_); }

 private:
  void ReadHeader() {
    const std::uint8_t* h = head_.data();
    width_ = pp::GetU32(h + 4);
    height_ = pp::GetU32(h + 8);
    frames_ = pp::GetU32(h + 12);
    bytes_ = pp::GetU64(h + 20);
    if (width_ == 0 || height_ == 0 || frames_ == 0 || frames_ > pp::MaxFrames || pp::GetU32(h + 16) != 0 ||
        bytes_ != std::uint64_t(width_) * height_ * 4)
      rasterimage::RaiseInvalid(kind_);
    if (headerOnly_) return;
    // The user's limit first (its message names it), then the protocol's.
    limits_.Check(width_, height_);
    if (!pp::SizeAllowed(width_, height_, maxPixels_)) rasterimage::RaiseInvalid(kind_);
    pixels_ = rasterimage::NewPixels(static_cast<std::size_t>(bytes_));
  }

  bool Pixels(const std::uint8_t* data, std::size_t size) {
    if (headerOnly_) return false;
    const std::size_t into = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_ - received_));
    const std::size_t lead = std::min(into, kLead - std::min(kLead, lead_.size()));
    lead_.insert(lead_.end(), data, data + lead);
    std::memcpy(pixels_.data() + received_, data, into);
    received_ += into;
    // Past the pixels nothing may follow; an error in their place is kept to be read as one.
    tail_.insert(tail_.end(), data + into, data + size);
    return tail_.size() <= pp::ErrorHeaderSize + pp::MaxErrorBytes;
  }

  std::string kind_;
  TPictureLimits limits_;
  std::uint64_t maxPixels_;
  bool headerOnly_;
  bool haveHeader_ = false;
  static constexpr std::size_t kLead = pp::ErrorHeaderSize + pp::MaxErrorBytes;
  // The header (or an error in its place), the first pixel bytes (or an error in their place), what came after
  // the pixels.
  std::vector<std::uint8_t> head_, lead_, tail_;
  std::uint32_t width_ = 0, height_ = 0, frames_ = 0;
  std::uint64_t bytes_ = 0, received_ = 0;
  TPixelMemory pixels_;
};

// What an exchange that has ended gives: the picture, or the one error that says why there is none.
TBitmap Finish(const std::string& kind, TDecodeTalk& talk, const TChildResult& result, bool headerOnly, TColor ground,
               int& frames) {
  const std::string reason = talk.Reason();
  if (!reason.empty()) throw EInvalidGraphic(kind + " image could not be decoded: " + reason);
  if (result.End == ceSignalled)
    throw EInvalidGraphic(kind + " image could not be decoded (the decoder ended with signal " +
                          std::to_string(result.Status) + ")");
  if (result.End == ceTimedOut)
    throw EInvalidGraphic(kind + " image could not be decoded (the decoder ran out of time)");
  if (result.End == ceStartFailed)
    throw EInvalidGraphic(kind + " images cannot be read: the decoder program could not be started");
  if (result.End != ceExited || result.Status != 0 || !talk.Complete()) rasterimage::RaiseInvalid(kind);
  frames = static_cast<int>(talk.Frames());
  if (headerOnly) return TBitmap();
  return rasterimage::CompositeInPlace(talk.TakePixels(), static_cast<int>(talk.Width()),
                                       static_cast<int>(talk.Height()), ground);
}

}  // namespace

bool IsTiff(const std::uint8_t* h, std::size_t n) {
  return Starts(h, n, 0, std::string_view("II*\0", 4)) || Starts(h, n, 0, std::string_view("MM\0*", 4)) ||
         Starts(h, n, 0, std::string_view("II+\0", 4)) || Starts(h, n, 0, std::string_view("MM\0+", 4));
}

bool IsSvg(const std::uint8_t* h, std::size_t n) {
  std::size_t at = Starts(h, n, 0, "\xEF\xBB\xBF") ? 3 : 0;
  while (at < n && (h[at] == ' ' || h[at] == '\t' || h[at] == '\r' || h[at] == '\n')) ++at;
  if (Starts(h, n, at, "<svg")) return true;
  if (!Starts(h, n, at, "<?xml") && !Starts(h, n, at, "<!--") && !Starts(h, n, at, "<!DOCTYPE")) return false;
  const std::string_view text(reinterpret_cast<const char*>(h), n);
  return text.find("<svg", at) != std::string_view::npos;
}

bool IsHeif(const std::uint8_t* h, std::size_t n) {
  const std::string_view brand = MajorBrand(h, n);
  for (const std::string_view b : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (brand == b) return true;
  return false;
}

bool IsAvif(const std::uint8_t* h, std::size_t n) {
  const std::string_view brand = MajorBrand(h, n);
  return brand == "avif" || brand == "avis";
}

bool IsJxl(const std::uint8_t* h, std::size_t n) {
  return Starts(h, n, 0, "\xFF\x0A") || Starts(h, n, 0, std::string_view("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12));
}

std::uint32_t TTiffImage::DecoderKind() const { return pp::KindTiff; }
std::uint32_t TSvgImage::DecoderKind() const { return pp::KindSvg; }
std::uint32_t THeifImage::DecoderKind() const { return pp::KindHeif; }
std::uint32_t TAvifImage::DecoderKind() const { return pp::KindAvif; }
std::uint32_t TJxlImage::DecoderKind() const { return pp::KindJxl; }

std::unique_ptr<TBoxedPicture> MakeFramedPicture(const std::string& className) {
  std::unique_ptr<TBoxedPicture> graphic;
  if (className == "TTiffImage") graphic = std::make_unique<TTiffImage>();
  if (className == "TAvifImage") graphic = std::make_unique<TAvifImage>();
  return graphic;
}

TBitmap TBoxedPicture::Decode(const std::uint8_t* data, std::size_t size) const {
  TBytesStream stream(data, static_cast<std::int64_t>(size));
  return Exchange(stream, false);
}

TBitmap TBoxedPicture::DecodeStream(TStream& stream) const { return Exchange(stream, false); }

int TBoxedPicture::CountFrames(TStream& stream) {
  Exchange(stream, true);
  return frames_;
}

TBitmap TBoxedPicture::Exchange(TStream& stream, bool headerOnly) const {
  const std::string kind = Kind();
  const std::int64_t size = stream.Remaining();
  if (size <= 0) rasterimage::RaiseInvalid(kind);
  if (static_cast<std::uint64_t>(size) > pp::MaxInputBytes) throw EInvalidGraphic(kind + " image is too large");
  if (frame_ < 0) rasterimage::RaiseInvalid(kind);
  const std::string& decoder = MetafileRendering().Renderers.PictureDecoder();
  if (decoder.empty() || ::access(decoder.c_str(), X_OK) != 0)
    throw EInvalidGraphic(kind + " images cannot be read: the decoder program is missing");
  // The request and the file's bytes in one block, read straight into it.
  const std::uint64_t maxPixels = std::clamp<std::uint64_t>(std::uint64_t(PictureLimits().MaxPixels), 1, pp::MaxPixels);
  std::vector<std::uint8_t> request;
  try {
    request.resize(pp::RequestHeaderSize + static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  std::memcpy(request.data(), pp::RequestMagic, 4);
  pp::PutU32(request.data() + 4, DecoderKind());
  pp::PutU32(request.data() + 8, static_cast<std::uint32_t>(frame_));
  pp::PutU32(request.data() + 12, (headerOnly ? pp::FlagHeaderOnly : 0) | (autoOrient_ ? 0 : pp::FlagKeepOrientation));
  pp::PutU64(request.data() + 16, maxPixels);
  pp::PutU64(request.data() + 24, static_cast<std::uint64_t>(size));
  stream.ReadBuffer(request.data() + pp::RequestHeaderSize, size);

  TDecodeTalk talk(kind, PictureLimits(), maxPixels, headerOnly);
  const TChildResult result = TalkToChildProcess(decoder, request, DecodeLimits(MetafileRendering(), maxPixels), talk);
  return Finish(kind, talk, result, headerOnly, TransparentGround(), frames_);
}

TBitmap ReadPictureReply(const std::string& kind, const std::uint8_t* reply, std::size_t size, std::size_t piece,
                         const TPictureLimits& limits, bool headerOnly, int& frames) {
  const std::uint64_t maxPixels = std::clamp<std::uint64_t>(std::uint64_t(limits.MaxPixels), 1, pp::MaxPixels);
  TDecodeTalk talk(kind, limits, maxPixels, headerOnly);
  TChildResult result;
  result.End = ceExited;
  std::vector<std::uint8_t> answer;
  bool closed = false;
  for (std::size_t at = 0; at < size; at += piece) {
    if (!talk.Take(reply + at, std::min(piece, size - at), answer, closed)) {
      result.End = ceStopped;
      break;
    }
  }
  return Finish(kind, talk, result, headerOnly, clWhite, frames);
}

std::string PictureDecoderStatus(const std::string& decoder, const TChildLimits& statusLimits) {
  namespace mp = metafileprotocol;
  if (decoder.empty()) return "";
  std::vector<std::uint8_t> request(pp::RequestHeaderSize, 0);
  std::memcpy(request.data(), pp::RequestMagic, 4);
  pp::PutU32(request.data() + 4, pp::KindStatus);
  TChildLimits limits = statusLimits;
  limits.MaxOutput = mp::StatusHeaderSize + mp::MaxStatusBytes;
  const TChildResult result = RunChildProcess(decoder, request, limits);
  const std::vector<std::uint8_t>& r = result.Output;
  if (result.End != ceExited || result.Status != 0 || r.size() < mp::StatusHeaderSize ||
      std::memcmp(r.data(), mp::StatusMagic, 4) != 0 || mp::GetU32(r.data() + 4) != r.size() - mp::StatusHeaderSize)
    return "";
  return std::string(r.begin() + mp::StatusHeaderSize, r.end());
}
