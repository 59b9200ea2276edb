// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Pictures whose decoders run boxed in a child process, korvana-picture-decode (tools/picture-decode): TIFF, SVG,
// HEIF, AVIF and JPEG XL. Their libraries have long histories of memory-safety faults, so, as browsers keep their
// decoders apart, none of them runs inside this program: the file's bytes go to the child on a pipe (under the
// limits of the metafile renderers, TMetafileRendering), the child answers with the picture's size first, and only
// when that is within TPictureLimits does this side ask for the pixels. Whatever the child does (a crash, a hang,
// a lie about the size, garbage), the load fails with one line and this program goes on.
//
// Like the other raster pictures, the file is decoded once on load into a 24-bit bitmap, alpha laid over
// TransparentGround. A TIFF's pages and an AVIF sequence's images are frames, chosen before the load (SetFrame).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/RasterImage.h"

class TBoxedPicture : public TRasterImage {
 public:
  // The frame the next load decodes: 0 for the first (a TIFF's first page); a frame the file does not have fails
  // the load naming how many it has.
  void SetFrame(int frame) { frame_ = frame; }
  int Frame() const { return frame_; }
  // Whether the orientation the file records (TIFF's tag, HEIF's and AVIF's irot and imir, JPEG XL's header) is
  // applied, so that the picture comes upright (the default), or the pixels come as stored.
  void SetAutoOrient(bool apply) { autoOrient_ = apply; }
  bool AutoOrient() const { return autoOrient_; }
  // How many frames the file read last has (a TIFF's pages, an AVIF sequence's images; 1 for the others); 0 before
  // a load.
  int FrameCount() const { return frames_; }
  // Reads only the header of the file in the stream (its size and frames) through the decoder: the frame count.
  // Raises as a load does.
  int CountFrames(TStream& stream);

 protected:
  // pictureprotocol::KindTiff ... KindJxl.
  virtual std::uint32_t DecoderKind() const = 0;
  TBitmap Decode(const std::uint8_t* data, std::size_t size) const override;
  TBitmap DecodeStream(TStream& stream) const override;

 private:
  // The whole exchange with the decoder: header only, or the frame's pixels as a bitmap.
  TBitmap Exchange(TStream& stream, bool headerOnly) const;

  int frame_ = 0;
  bool autoOrient_ = true;
  mutable int frames_ = 0;
};

class TTiffImage : public TBoxedPicture {
 public:
  std::string ClassName() const override { return "TTiffImage"; }

 protected:
  std::string Kind() const override { return "TIFF"; }
  std::uint32_t DecoderKind() const override;
};

class TSvgImage : public TBoxedPicture {
 public:
  std::string ClassName() const override { return "TSvgImage"; }

 protected:
  std::string Kind() const override { return "SVG"; }
  std::uint32_t DecoderKind() const override;
};

class THeifImage : public TBoxedPicture {
 public:
  std::string ClassName() const override { return "THeifImage"; }

 protected:
  std::string Kind() const override { return "HEIF"; }
  std::uint32_t DecoderKind() const override;
};

class TAvifImage : public TBoxedPicture {
 public:
  std::string ClassName() const override { return "TAvifImage"; }

 protected:
  std::string Kind() const override { return "AVIF"; }
  std::uint32_t DecoderKind() const override;
};

class TJxlImage : public TBoxedPicture {
 public:
  std::string ClassName() const override { return "TJxlImage"; }

 protected:
  std::string Kind() const override { return "JPEG XL"; }
  std::uint32_t DecoderKind() const override;
};

// A new graphic of the boxed class named when its files may hold several frames (TTiffImage, TAvifImage), null for
// any other name: the converter asks such a graphic for the frame count and the frame it reads.
std::unique_ptr<TBoxedPicture> MakeFramedPicture(const std::string& className);

// The readers' signatures (head: the file's first bytes, at most TPicture::SignatureBytes):
//   TIFF "II*\0" or "MM\0*" (and BigTIFF "II+\0", "MM\0+");
//   SVG  a text (after an optional UTF-8 byte-order mark and blanks) that begins with "<svg", or with "<?xml" or
//        "<!--"/"<!DOCTYPE" and has "<svg" within the bytes seen;
//   HEIF an ISO box "ftyp" at 4 whose major brand is heic, heix, heim, heis, hevc, hevx, mif1 or msf1;
//   AVIF the same with avif or avis;
//   JPEG XL a codestream (FF 0A) or the container's signature box (00 00 00 0C "JXL " 0D 0A 87 0A).
bool IsTiff(const std::uint8_t* head, std::size_t size);
bool IsSvg(const std::uint8_t* head, std::size_t size);
bool IsHeif(const std::uint8_t* head, std::size_t size);
bool IsAvif(const std::uint8_t* head, std::size_t size);
bool IsJxl(const std::uint8_t* head, std::size_t size);

// The parent's side of an exchange over a reply given whole, as if the decoder (which exited 0) had written it in
// pieces of `piece` bytes: the picture laid over white, or the error the exchange would raise (kind names the
// messages' kind, e.g. "TIFF"); frames receives the frame count. For the fuzz target of the replies, which a
// decoder taken over by its file could write at will.
TBitmap ReadPictureReply(const std::string& kind, const std::uint8_t* reply, std::size_t size, std::size_t piece,
                         const TPictureLimits& limits, bool headerOnly, int& frames);

// Asks the decoder program how it is boxed in: its status text as MetafileSandboxStatus gives a renderer's
// (protections, "Libraries: ..." with their decoders, what it observed inside the box); empty when there is no
// decoder or it gave no valid answer.
std::string PictureDecoderStatus(const std::string& decoder, const TChildLimits& limits = {});
