// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The graphic base class, and the picture object that loads a graphic by file extension through a registry of
// graphic classes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/LetterCase.h"
#include "platform/MetafileRendering.h"
#include "platform/Palette.h"
#include "platform/PictureReading.h"
#include "platform/Stream.h"
#include "platform/Types.h"

class TCanvas;

// How large a picture the readers accept. Travels as a value: TPicture hands its limits to the graphic it creates
// before loading, and a graphic made directly carries the default.
struct TPictureLimits {
  // 2^27 = 134,217,728 pixels: a 100-megapixel medium-format frame (11648 x 8736, 101.8 M) and most stitched
  // panoramas pass; Pillow refuses pictures from about 179 M on; the decoded 24-bit picture stays within 403 MB.
  static constexpr std::int64_t DefaultMaxPixels = std::int64_t(1) << 27;
  // Width x height at most this; positive.
  std::int64_t MaxPixels = DefaultMaxPixels;
  // 2^31 pixels: what all frames of one file (a GIF animation) may take together while it is read, so that many
  // frames announced by a few bytes each cannot add up to more memory than the machine has; positive.
  static constexpr std::int64_t DefaultMaxReadPixels = std::int64_t(1) << 31;
  std::int64_t MaxReadPixels = DefaultMaxReadPixels;

  // Raises EInvalidGraphic "Picture is too large (W x H; the limit is N pixels)" when width x height (as a header
  // claims them, any 64-bit values; the product is taken exactly) exceeds MaxPixels; readers call it before taking
  // any pixel memory. N is PixelCountText(MaxPixels): "134 million".
  void Check(std::int64_t width, std::int64_t height) const;
};

// A count of pixels as a person reads it: in full below a million ("999999"), else in millions, whole from ten
// million on ("134 million" for 134,217,728, rounded to the nearest) and to a tenth below ("1.5 million").
std::string PixelCountText(std::int64_t pixels);

// Progress of long work: stage, percent done (0 to 100), and a message such as "Loading...".
using TProgressEvent = std::function<void(class TGraphic& sender, TProgressStage stage, int percentDone, bool redrawNow,
                                          const TRect& rect, const std::string& message)>;
using TNotifyEvent = std::function<void(class TGraphic& sender)>;

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  // The class name shown in conversion errors, e.g. "TBitmap".
  virtual std::string ClassName() const = 0;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool Empty() const = 0;

  // Draws the graphic stretched onto rect of canvas.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;

  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  void LoadFromFile(const std::string& fileName);
  // Never leaves a half-written file: an existing file is replaced only when everything was written.
  void SaveToFile(const std::string& fileName);

  // Copies source into this graphic. The base asks source.AssignTo(*this) and otherwise raises EConvertError
  // "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TGraphic& source);
  // Copies this graphic into dest when this class knows how; returns false otherwise.
  virtual bool AssignTo(TGraphic& dest) const;

  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value) { transparent_ = value; }

  // A palette owned by the graphic (nullptr when it has none); copy it to keep it.
  virtual HPALETTE Palette() { return nullptr; }

  // The limits LoadFromStream applies to the pictures it reads.
  const TPictureLimits& PictureLimits() const { return limits_; }
  void SetPictureLimits(const TPictureLimits& limits) { limits_ = limits; }
  // How a metafile draws (its renderer programs and their limits); set beside the picture limits, before drawing.
  const TMetafileRendering& MetafileRendering() const { return metafiles_; }
  void SetMetafileRendering(const TMetafileRendering& metafiles) { metafiles_ = metafiles; }
  // What a reader makes of the file's orientation and colour profile; set beside the picture limits.
  const TPictureReading& PictureReading() const { return reading_; }
  void SetPictureReading(const TPictureReading& reading) { reading_ = reading; }
  // The colour that transparent and partly transparent pixels are laid over when the graphic becomes opaque
  // pixels (a decode of PNG or WebP, an icon or metafile assigned to a bitmap). Set it before loading.
  TColor TransparentGround() const { return ground_; }
  void SetTransparentGround(TColor ground) { ground_ = ground; }

  TProgressEvent OnProgress;
  TNotifyEvent OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange(*this);
  }
  void Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect, const std::string& message) {
    if (OnProgress) OnProgress(*this, stage, percentDone, redrawNow, rect, message);
  }

 private:
  bool transparent_ = false;
  TPictureLimits limits_;
  TMetafileRendering metafiles_;
  TPictureReading reading_;
  TColor ground_ = clWhite;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
// Whether a file's first bytes (size of them, at most TPicture::SignatureBytes) are this format's signature.
using TSignatureTest = std::function<bool(const std::uint8_t* head, std::size_t size)>;

class TBitmap;

// Holds one graphic of any registered class.
class TPicture {
 public:
  TPicture();
  ~TPicture();

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // Hands the graphic to the caller; the picture then holds none.
  std::unique_ptr<TGraphic> ReleaseGraphic() { return std::move(graphic_); }
  int Width() const;
  int Height() const;

  // The graphic as a bitmap. A graphic of another class is replaced by an empty bitmap, as the platform does.
  TBitmap& Bitmap();

  // Chooses the graphic class by the file's content: the class whose signature the first bytes match (the one
  // registered for the file's extension when it matches too, else the latest registration that does). Only
  // without a match does the extension decide, letter case not counting; an extension nobody claims then raises
  // EInvalidGraphic "Unknown picture file extension (.ext)", and so does a missing file with such an extension. A
  // file that cannot be opened otherwise raises the stream's EFOpenError ("Cannot open file "name". No such file
  // or directory", "... Is a directory", "... Is a device"). The new graphic gets Limits before it reads. On
  // failure the previous graphic stays.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  // Called by LoadFromFile with the graphic it created, before that reads the file (to hook its events).
  std::function<void(TGraphic& graphic)> OnLoading;
  // When set, LoadFromFile hands the opened stream (positioned at the file's start) and the graphic chosen for it to
  // Reader instead of letting the graphic read it: Reader loads the graphic and returns true, or keeps what it read
  // for itself and returns false, and the picture then holds nothing.
  std::function<bool(TGraphic& graphic, TStream& stream)> Reader;

  // Handed to every graphic LoadFromFile creates.
  TPictureLimits Limits;
  TMetafileRendering Metafiles;
  TPictureReading Reading;
  TColor TransparentGround = clWhite;

  // How many leading bytes of a file the signature tests see: enough for the XML declaration, comments and
  // document type that an SVG drawing's "<svg" may follow.
  static constexpr std::size_t SignatureBytes = 1024;
  // The class LoadFromFile would choose for the file by its content, "" when no signature matches (the extension
  // then decides) or the file cannot be read.
  static std::string ClassBySignature(const std::string& fileName);

  // Registry of graphic classes by extension (without the dot, any letter case), with an optional signature test.
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 const std::string& className, TGraphicFactory factory,
                                 TSignatureTest signature = nullptr);
  // Registry of graphic classes by clipboard format number.
  static void RegisterClipboardFormat(std::uint16_t format, const std::string& className, TGraphicFactory factory);
  // The factory for a clipboard format, or nullptr; valid until the registry next changes.
  static const TGraphicFactory* FindClipboardFormat(std::uint16_t format);
  // Removes the class from both registries.
  static void UnregisterGraphicClass(const std::string& className);
  // The factory for an extension, or nullptr; the latest registration of an extension wins. The pointer is valid
  // until the registry next changes.
  static const TGraphicFactory* FindFileFormat(const std::string& extension);
  struct FileFormat {
    std::string Extension;
    std::string Description;
    std::string ClassName;
    TGraphicFactory Factory;
    TSignatureTest Signature;  // may be empty: no signature (plain Windows metafiles)
  };
  static std::vector<FileFormat> FileFormats();

 private:
  std::unique_ptr<TGraphic> graphic_;
};

// The extension of a file name with its dot (".bmp"), from the last dot of the final component; "" without one.
std::string ExtractFileExt(const std::string& fileName);
