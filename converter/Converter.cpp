// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Converter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "converter/Animation.h"
#include "converter/Choices.h"
#include "converter/WallpaperFile.h"
#include "gifimage/document/Defaults.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/BoxedPicture.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/JpegImage.h"
#include "platform/Orientation.h"
#include "platform/RasterImage.h"
#include "platform/ScopeExit.h"
#include "resample/Resample.h"

namespace {

using fpcheck::Divide;
using fpcheck::StoreDouble;
using fpcheck::TruncInt;

// "Fitting" items.
constexpr int FitWidth = ftFitWidth;
constexpr int FitHeight = ftFitHeight;
constexpr int CustomFit = ftCustomFit;

// The display is always shrunk with this entry of ResampleFilters (Lanczos3), whatever the wallpaper uses.
constexpr int DisplayFilter = 5;

// What a size field corrects 0 to: 1 in every digit place of its mask ("01").
std::string LeastSizeText(const TDeviceProfile& device) { return std::string(device.SizeDigits() - 1, '0') + "1"; }

// The border colour of the background flood fill; a fresh wallpaper is white and holds none of it.
constexpr TColor FloodBorder = clTeal;

// The size fields' reading: a decimal whole number (blanks around it and a sign allowed), else the default. A number
// beyond the 32-bit range is not a whole number either. Trailing blanks count as nothing, so the two-place field
// with one digit typed ("5 ") reads as the 5 it shows.
int ReadSizeText(std::string text, int fallback) {
  text.erase(text.find_last_not_of(' ') + 1);
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return fallback;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i == text.size()) return fallback;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
    if (value > std::int64_t(std::numeric_limits<int>::max()) + 1) return fallback;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(value);
}

// The preview's grey of a colour: weights as 64-bit floats, products and sum with a 64-bit significand, the sum
// stored as a 64-bit float and truncated. The stored sum matters: 0.3 + 0.59 + 0.11 falls just short of 1 in
// doubles, and rounding v * (that sum) to a double is what keeps every grey (v, v, v) at v.
std::uint8_t Luma(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  constexpr double RedWeight = 0.3, GreenWeight = 0.59, BlueWeight = 0.11;
  const long double sum = static_cast<long double>(RedWeight) * red + static_cast<long double>(GreenWeight) * green +
                          static_cast<long double>(BlueWeight) * blue;
  const double stored = static_cast<double>(sum);
  return static_cast<std::uint8_t>(static_cast<int>(stored));
}

// A GIF document's first picture as a bitmap. Over white it is the document's own bitmap, as the document renders
// it; over another ground the screen is a 24-bit bitmap of that colour and the first frame is drawn on it with its
// transparent colour left out.
std::unique_ptr<TBitmap> GIFPicture(TGIFImage& gif, TColor ground) {
  auto bitmap = std::make_unique<TBitmap>();
  if (ground == clWhite || gif.Images().GetCount() == 0 || gif.Width() <= 0 || gif.Height() <= 0) {
    bitmap->Assign(gif);
    return bitmap;
  }
  *bitmap = TBitmap(gif.Width(), gif.Height(), pf24bit);
  TCanvas& canvas = bitmap->Canvas();
  canvas.Brush.Color = ground;
  canvas.FillRect(Rect(0, 0, gif.Width(), gif.Height()));
  gif.Images().GetImage(0)->Draw(canvas, Rect(0, 0, gif.Width(), gif.Height()), true, false);
  return bitmap;
}

// What tells one state of a regular file from another without reading it: which file it is, its size and the times
// of its last change.
struct TFileIdentity {
  std::int64_t Device, Inode, Size, Modified, Changed;  // times in nanoseconds
  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

std::optional<TFileIdentity> IdentifyFile(const std::string& fileName) {
  struct stat status;
  if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto nanoseconds = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return TFileIdentity{std::int64_t(status.st_dev), std::int64_t(status.st_ino), std::int64_t(status.st_size),
                       nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// The error of a frame asked of a picture that is not an animation.
EInvalidGraphic ENoSuchFrame(int frame) {
  return EInvalidGraphic("The picture has no frame " + std::to_string(frame) +
                         " (it is not an animation: its only frame is 0)");
}

const ResampleFilterEntry& FilterAt(int index) {
  if (index < 0 || index >= ResampleFilterCount) {
    throw EInvalidArgument("Resample filter index out of range (" + std::to_string(index) + ")");
  }
  return ResampleFilters[index];
}

// The picture turned as turn (an orientation) says, where its reader has not turned it: made 24-bit first, which
// Orient works on (a GIF's picture may be 8-bit; its colours stay).
void TurnPicture(TBitmap& bitmap, int turn) {
  if (turn == 1 || bitmap.Empty()) return;
  bitmap.SetPixelFormat(pf24bit);
  bitmap = Orient(std::move(bitmap), turn);
}

}  // namespace

TConverter::TConverter(TConverterView& view, const TPictureLimits& limits, const TMetafileRendering& metafiles)
    : view_(view), displayBitmap_(std::make_unique<TBitmap>()) {
  source_.Limits = limits;
  source_.Metafiles = metafiles;
}

TConverter::~TConverter() = default;

TBitmap& TConverter::SourceBitmap() {
  if (streamed_) {
    // Decoded whole after all, from the bytes the load read (as the load would have decoded them).
    TJpegImage jpeg;
    jpeg.SetPictureLimits(source_.Limits);
    jpeg.SetPictureReading(TurnedReading());
    jpeg.SetTransparentGround(TransparentGround());
    TBytesStream stream(streamed_->data(), streamed_->size());
    jpeg.LoadFromStream(stream);
    lateWarnings_.insert(lateWarnings_.end(), jpeg.Warnings().begin(), jpeg.Warnings().end());
    source_.SetGraphic(std::make_unique<TBitmap>(jpeg.ReleaseBitmap()));
    streamed_.reset();
  }
  return source_.Bitmap();
}

TPoint TConverter::SourceSize() const {
  if (streamed_) return streamedSize_;
  const TGraphic* graphic = source_.Graphic();
  if (graphic == nullptr) return {0, 0};
  return {graphic->Width(), graphic->Height()};
}

void TConverter::FormCreate(int ditherIndex) {
  ChooseDitherMode(ditherIndex);
  displayBitmap_ = std::make_unique<TBitmap>();
}

void TConverter::ChooseDitherMode(int ditherIndex) {
  if (!IsDitherMode(ditherIndex)) return;
  DitherMode = static_cast<TDitherMode>(ditherIndex);
  if (WriteLibraryDefaults) GIFImageDefaultDitherMode = DitherMode;
}

std::string TConverter::PassThroughRefusal(TBitmap& picture, int width, int height, const TDeviceProfile& device) {
  if (picture.Width() != width || picture.Height() != height)
    return "the picture is " + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
           " pixels, not the wallpaper's " + std::to_string(width) + " x " + std::to_string(height);
  const TCanvas& canvas = picture.Canvas();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TColor c = canvas.Pixel(x, y);
      const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
      if (r == g && g == b && device.GreyIndex(r) >= 0) continue;
      const std::string where = "pixel " + std::to_string(x) + ", " + std::to_string(y) + " is ";
      if (r == g && g == b) return where + "grey " + std::to_string(r) + ", not one of " + device.GreysText();
      return where + "red " + std::to_string(r) + ", green " + std::to_string(g) + ", blue " + std::to_string(b) +
             ", not one of the greys " + device.GreysText();
    }
  return "";
}

TGIFImageSettings TConverter::WallpaperSettings() const {
  TGIFImageSettings settings{
      .ColorReduction = rmWindowsGray, .ReductionBits = 2, .DitherMode = DitherMode, .DitherOptions = DitherOptions};
  // The design's greys are the library's four-grey palette; another device's are a palette of their own.
  if (Device.Greys != DesignDevice.Greys) {
    settings.ColorReduction = rmPalette;
    for (const std::uint8_t grey : Device.Greys) settings.Palette.push_back({grey, grey, grey, PC_NOCOLLAPSE});
  }
  // The methods that work in light see the device's: its measured light where known (palette entry i is grey i),
  // and how it is seen.
  settings.DitherOptions.Viewing = Device.Viewing();
  if (Device.LightKnown)
    for (std::size_t i = 0; i < Device.GreyCount(); ++i)
      settings.DitherOptions.PaletteLight.push_back(
          static_cast<std::uint16_t>(std::lround(std::clamp(Device.Light[i], 0.0, 1.0) * 65535)));
  return settings;
}

TColor TConverter::TransparentGround() const {
  return Tone.TransparentOnBackground ? static_cast<TColor>(BackgroundLevel) * 0x010101u : clWhite;
}

int TConverter::ReadWallWidth() const { return ReadSizeText(view_.WidthText(), Device.MaxWidth); }
int TConverter::ReadWallHeight() const { return ReadSizeText(view_.HeightText(), Device.MaxHeight); }

// ---- Loading --------------------------------------------------------------------------------------------------

TConverter::TReadSettings TConverter::ReadSettings() const {
  return {source_.Limits, source_.Metafiles, TransparentGround(), StreamRows, TGIFImageSettings{}, TurnedReading()};
}

TPictureReading TConverter::TurnedReading() const {
  TPictureReading reading = source_.Reading;
  reading.Turn = TurnOrientation(Rotate / 90, Mirror);
  return reading;
}

int TConverter::PictureFrameCount(const std::string& fileName, const TPictureLimits& limits) {
  try {
    const std::string signature = TPicture::ClassBySignature(fileName);
    const bool gif =
        signature == TGIFImage::StaticClassName || (signature.empty() && ExtractFileExt(fileName) == ".gif");
    // A TIFF's pages, an AVIF sequence's images: the boxed decoder reads the file's header for them.
    if (const std::unique_ptr<TBoxedPicture> boxed = MakeFramedPicture(signature)) {
      boxed->SetPictureLimits(limits);
      TFileStream stream(fileName, fmOpenRead);
      return boxed->CountFrames(stream);
    }
    if (!gif) return 1;
    TGIFImage document;
    document.SetPictureLimits(limits);
    document.SetKeptPixels(TGIFKeptPixels::None);  // counted, not shown
    document.LoadFromFile(fileName);
    return document.Images().GetCount();
  } catch (EFOpenError&) {
    throw;
  } catch (Exception& e) {
    e.NameFile(fileName);
    throw;
  }
}

TConverter::TPictureRead TConverter::ReadPicture(const std::string& fileName, const TReadSettings& settings, int frame,
                                                 std::unique_ptr<TGifFrames>* frames) {
  TPictureRead read;
  const TColor ground = settings.Ground;
  const auto warn = [&read](TPersistent*, TGIFSeverity, const std::string& message) {
    read.Warnings.push_back(message);
  };
  try {
    // A picture of another kind has no frame past 0: said before it replaces the picture shown.
    if (frame != 0) {
      const std::string kind = TPicture::ClassBySignature(fileName);
      if (!kind.empty() && kind != TGIFImage::StaticClassName && !MakeFramedPicture(kind)) throw ENoSuchFrame(frame);
    }
    // Another format's signature under ".gif" takes the general route, which reads it by its content.
    const std::string signature = ExtractFileExt(fileName) == ".gif" ? TPicture::ClassBySignature(fileName) : "";
    if (ExtractFileExt(fileName) == ".gif" && (signature.empty() || signature == TGIFImage::StaticClassName)) {
      // The document lives only for this block, or goes to frames.
      auto tempGIF = std::make_unique<TGIFImage>(settings.GifSettings);
      tempGIF->SetPictureLimits(settings.Limits);
      // Frame 0 is drawn from the first frame alone; the others are read for their warnings.
      if (frame == 0) tempGIF->SetKeptPixels(TGIFKeptPixels::FirstFrame);
      tempGIF->OnWarning = warn;
      tempGIF->LoadFromFile(fileName);
      tempGIF->OnWarning = nullptr;
      if (frame == 0) {
        read.Bitmap = GIFPicture(*tempGIF, ground);
      } else {
        auto animation = std::make_unique<TGifFrames>(std::move(tempGIF), ground);
        read.Bitmap = animation->Frame(frame);
        if (frames != nullptr) *frames = std::move(animation);
      }
      TurnPicture(*read.Bitmap, settings.Reading.Turn);
      return read;
    }
    TPicture picture;
    picture.Limits = settings.Limits;
    picture.Metafiles = settings.Metafiles;
    picture.Reading = settings.Reading;
    picture.OnLoading = [&warn, frame, autoOrient = settings.Reading.AutoOrient](TGraphic& graphic) {
      if (auto* framed = dynamic_cast<TBoxedPicture*>(&graphic)) {
        framed->SetFrame(frame);
        framed->SetAutoOrient(autoOrient);
      }
      if (auto* gif = dynamic_cast<TGIFImage*>(&graphic)) {
        gif->OnWarning = warn;
        if (frame == 0) gif->SetKeptPixels(TGIFKeptPixels::FirstFrame);
      }
    };
    // A JPEG (by its content, which chooses the reader whatever the name says) may stay as its file's bytes, its
    // header checked, until a render decodes its rows.
    if (settings.StreamRows)
      picture.Reader = [&](TGraphic& graphic, TStream& stream) {
        if (dynamic_cast<TJpegImage*>(&graphic) == nullptr) {
          graphic.LoadFromStream(stream);
          return true;
        }
        TMemoryBlock bytes = rasterimage::ReadRest(stream, "JPEG");
        if (const TJpegSize size = CheckJpegHeader(bytes.data(), bytes.size(), settings.Limits, settings.Reading);
            size.Rows) {
          read.StreamedSize = {size.Width, size.Height};
          read.Streamed = std::move(bytes);
          return false;
        }
        TBytesStream whole(bytes.data(), bytes.size());
        graphic.LoadFromStream(whole);
        return true;
      };
    picture.TransparentGround = ground;
    picture.LoadFromFile(fileName);
    // The handlers write to this call's variables: nothing may keep them afterwards.
    if (auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic())) gif->OnWarning = nullptr;
    // Any other class of graphic (a GIF document under ".GIF", say) is rendered into a 24-bit bitmap of its own
    // size, as the ".gif" route renders its document, so that the rest of the pipeline has pixels to read.
    TGraphic* graphic = picture.Graphic();
    bool turned = false;  // by the reader, with the file's orientation
    // A TIFF page or an AVIF sequence's image was decoded as the frame asked for (SetFrame above).
    if (frame != 0 && (dynamic_cast<TBoxedPicture*>(graphic) == nullptr || !MakeFramedPicture(graphic->ClassName()))) {
      if (dynamic_cast<TGIFImage*>(graphic) == nullptr || read.Streamed) throw ENoSuchFrame(frame);
      auto animation = std::make_unique<TGifFrames>(
          std::unique_ptr<TGIFImage>(static_cast<TGIFImage*>(picture.ReleaseGraphic().release())), ground);
      read.Bitmap = animation->Frame(frame);
      if (frames != nullptr) *frames = std::move(animation);
    } else if (auto* gif = dynamic_cast<TGIFImage*>(graphic); gif != nullptr && ground != clWhite) {
      read.Bitmap = GIFPicture(*gif, ground);
    } else if (auto* raster = dynamic_cast<TRasterImage*>(graphic)) {
      read.Warnings.insert(read.Warnings.end(), raster->Warnings().begin(), raster->Warnings().end());
      turned = raster->AppliesTurn();
      // Already a 24-bit bitmap: handed over, not copied.
      read.Bitmap = std::make_unique<TBitmap>(raster->ReleaseBitmap());
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
      read.Bitmap = std::make_unique<TBitmap>(std::move(*bitmap));
    } else if (graphic != nullptr) {
      read.Bitmap = std::make_unique<TBitmap>();
      if (!graphic->AssignTo(*read.Bitmap)) {
        read.Bitmap = std::make_unique<TBitmap>(graphic->Width(), graphic->Height(), pf24bit);
        read.Bitmap->Canvas().Draw(0, 0, *graphic);
      }
      read.Bitmap->SetPixelFormat(pf24bit);
    }
    if (read.Bitmap && !turned) TurnPicture(*read.Bitmap, settings.Reading.Turn);
  } catch (EFOpenError&) {
    throw;  // "Cannot open file "...": names the file already
  } catch (Exception& e) {
    e.NameFile(fileName);
    throw;
  }
  return read;
}

void TConverter::LoadPicture(const std::string& fileName) { LoadPicture(fileName, 0); }

// An animation's frames are read in turn (a wallpack of them, the window's stepper, --frame all): a frame after the
// one read last, of the same file unchanged and with the same settings, continues from it instead of reading the
// file and compositing from the first frame again.
struct TConverter::THeldAnimation {
  std::string FileName;
  std::optional<TFileIdentity> Identity;
  TColor Ground;
  std::int64_t MaxPixels;
  std::int64_t MaxReadPixels;
  TGIFImageSettings GifSettings;
  std::vector<std::string> Warnings;  // the file's, as each read of it gives them
  std::unique_ptr<TGifFrames> Frames;
};

TConverter::TPictureRead TConverter::ReadFrame(const std::string& fileName, int frame) {
  const TReadSettings settings = ReadSettings();
  const std::optional<TFileIdentity> identity = IdentifyFile(fileName);
  THeldAnimation* held = animation_.get();
  if (held != nullptr && identity && held->Identity == identity && held->FileName == fileName &&
      held->Ground == settings.Ground && held->MaxPixels == settings.Limits.MaxPixels &&
      held->MaxReadPixels == settings.Limits.MaxReadPixels && held->GifSettings == settings.GifSettings &&
      frame > held->Frames->Shown()) {
    TPictureRead read;
    try {
      read.Bitmap = held->Frames->Frame(frame);
      TurnPicture(*read.Bitmap, settings.Reading.Turn);
    } catch (Exception& e) {
      e.NameFile(fileName);
      throw;
    }
    read.Warnings = held->Warnings;
    return read;
  }
  animation_.reset();
  std::unique_ptr<TGifFrames> frames;
  TPictureRead read = ReadPicture(fileName, settings, frame, &frames);
  if (frames && identity)
    animation_.reset(new THeldAnimation{fileName, identity, settings.Ground, settings.Limits.MaxPixels,
                                        settings.Limits.MaxReadPixels, settings.GifSettings, read.Warnings,
                                        std::move(frames)});
  return read;
}

void TConverter::LoadPicture(const std::string& fileName, int frame) {
  ShowPicture(fileName, frame > 0 ? ReadFrame(fileName, frame) : ReadPicture(fileName, ReadSettings(), frame));
  loadedFrame_ = frame;
}

void TConverter::ShowPicture(const std::string& fileName, TPictureRead read) {
  // Another file's picture lets the animation held go: its frames may be large.
  if (animation_ && animation_->FileName != fileName) animation_.reset();
  DisplayScale = 1.0;
  lateWarnings_.clear();
  try {
    if (read.Bitmap)
      source_.SetGraphic(std::move(read.Bitmap));
    else
      source_.SetGraphic(nullptr);
    streamed_ = std::move(read.Streamed);
    streamedSize_ = read.StreamedSize;

    const int width = SourceSize().X;
    const int height = SourceSize().Y;
    if (width <= view_.PaintBoxWidth() && height <= view_.PaintBoxHeight()) {
      if (MakeDisplay) displayBitmap_->Assign(SourceBitmap());
    } else {
      const long double q = Divide(view_.PaintBoxHeight(), height);
      const long double r = Divide(view_.PaintBoxWidth(), width);
      DisplayScale = StoreDouble(q < r ? q : r);
      if (MakeDisplay) {
        // A long thin picture keeps at least one pixel across (250 x 1 would otherwise shrink to 249 x 0).
        displayBitmap_->SetSize(std::max(1, TruncInt(width * static_cast<long double>(DisplayScale))),
                                std::max(1, TruncInt(height * static_cast<long double>(DisplayScale))));
        const ResampleFilterEntry& filter = ResampleFilters[DisplayFilter];
        TResampleOptions display = ResampleOptions;
        display.Light = TResampleLight::CodeValues;
        display.Align = TResampleAlign::Ends;
        Strecth(SourceBitmap(), *displayBitmap_, filter.Filter, filter.Width, display);
      } else if (!streamed_) {
        // The shrink would have left the source in 24 bits, and the render's path depends on that.
        SourceBitmap().SetPixelFormat(pf24bit);
      }
    }
    if (!MakeDisplay) displayBitmap_ = std::make_unique<TBitmap>();
    FramePlaced = false;
    RG1Click();
    read.Warnings.insert(read.Warnings.end(), lateWarnings_.begin(), lateWarnings_.end());
    lateWarnings_.clear();
    // Loaded and shown as nothing, like no picture at all; said so, as every command says it.
    if (SourceSize().X == 0 || SourceSize().Y == 0) RaiseEmptyPicture(fileName);
  } catch (EFOpenError&) {
    throw;
  } catch (Exception& e) {
    e.NameFile(fileName);
    throw;
  }
  loadedFile_ = fileName;
  loadedFrame_ = 0;
  if (!read.Warnings.empty()) view_.LoadWarnings(fileName, read.Warnings);
}

std::string WarningSummary(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return "";
  std::string text = warnings.front();
  if (warnings.size() == 2) text += " (and 1 more warning)";
  if (warnings.size() > 2) text += " (and " + std::to_string(warnings.size() - 1) + " more warnings)";
  return text;
}

// ---- Crop frame -----------------------------------------------------------------------------------------------

namespace {

// The fitted picture with RoundFit, along one fitting: the fitted side (fittedSource picture pixels onto fittedWall
// wallpaper pixels) fills the wallpaper exactly; the other side is the picture's in proportion, to the nearest
// pixel (at least one). When that is more than crossWall, the frame overflows and takes SourceSpan picture pixels
// across (the wallpaper's side in proportion, to the nearest pixel, at most the picture's side).
struct TRoundedFit {
  int Cross;  // wallpaper pixels across
  bool Overflows;
  int SourceSpan;  // picture pixels across
};

TRoundedFit RoundedFit(int fittedSource, int crossSource, int fittedWall, int crossWall) {
  const auto nearest = [](std::int64_t a, std::int64_t b) { return (2 * a + b) / (2 * b); };  // a / b, halves up
  const std::int64_t cross = std::max<std::int64_t>(1, nearest(std::int64_t(crossSource) * fittedWall, fittedSource));
  if (cross <= crossWall) return {static_cast<int>(cross), false, crossSource};
  const std::int64_t span = nearest(std::int64_t(crossWall) * fittedSource, fittedWall);
  return {crossWall, true, static_cast<int>(std::clamp<std::int64_t>(span, 1, crossSource))};
}

}  // namespace

void TConverter::ClampCropRect(TRect& rect, const TRect& bounds) {
  // 64-bit intermediates: a frame far outside the picture must not overflow on its way back in.
  const std::int64_t width = std::int64_t(bounds.Right) - bounds.Left;
  const std::int64_t height = std::int64_t(bounds.Bottom) - bounds.Top;
  if (rect.Right > width) {
    rect.Left = static_cast<int>(width - (std::int64_t(rect.Right) - rect.Left));
    rect.Right = static_cast<int>(width);
  } else if (rect.Left < 0) {
    rect.Right = static_cast<int>(std::int64_t(rect.Right) - rect.Left);
    rect.Left = 0;
  }
  if (rect.Bottom > height) {
    rect.Top = static_cast<int>(height - (std::int64_t(rect.Bottom) - rect.Top));
    rect.Bottom = static_cast<int>(height);
  } else if (rect.Top < 0) {
    rect.Bottom = static_cast<int>(std::int64_t(rect.Bottom) - rect.Top);
    rect.Top = 0;
  }
}

void TConverter::RG1Click() {
  // The centre of the frame the user placed, kept when the fitting changed; any other full refresh (a swatch, a
  // device) places the frame as designed.
  const int fitted = view_.KeepProportions() ? view_.FittingIndex() : -1;
  const bool keepCentre = FramePlaced && FrameActive && fitted != lastFitting_;
  lastFitting_ = fitted;
  FramePlaced = keepCentre;
  const long double centreX = (static_cast<long double>(CropRect.Left) + CropRect.Right) / 2;
  const long double centreY = (static_cast<long double>(CropRect.Top) + CropRect.Bottom) / 2;
  WallWidth = ReadWallWidth();
  WallHeight = ReadWallHeight();
  if (view_.KeepProportions()) {
    CropRect.Top = 0;
    CropRect.Left = 0;
    const int w = SourceSize().X;
    const int h = SourceSize().Y;
    const int fitting = view_.FittingIndex();
    // Without a picture there is no frame to place; the render below draws nothing either.
    if ((fitting == FitWidth || fitting == FitHeight) && w != 0 && h != 0 && RoundFit) {
      CropScale = StoreDouble(fitting == FitWidth ? Divide(w, WallWidth) : Divide(h, WallHeight));
      CropRect = Rect(0, 0, w, h);
      // An overflowing side starts centred.
      if (fitting == FitWidth) {
        const TRoundedFit fit = RoundedFit(w, h, WallWidth, WallHeight);
        CropRect.Top = (h - fit.SourceSpan) / 2;
        CropRect.Bottom = CropRect.Top + fit.SourceSpan;
      } else {
        const TRoundedFit fit = RoundedFit(h, w, WallHeight, WallWidth);
        CropRect.Left = (w - fit.SourceSpan) / 2;
        CropRect.Right = CropRect.Left + fit.SourceSpan;
      }
    } else if ((fitting == FitWidth || fitting == FitHeight) && w != 0 && h != 0) {
      CropScale = StoreDouble(fitting == FitWidth ? Divide(w, WallWidth) : Divide(h, WallHeight));
      const long double scale = CropScale;
      int c = TruncInt(Divide(w, scale));
      int b = TruncInt(Divide(h, scale));
      if (fitting == FitWidth && b > WallHeight) {
        CropRect.Top = TruncInt(static_cast<long double>(b - WallHeight) * scale * 0.5L);
        b = WallHeight;
      }
      if (fitting == FitHeight && c > WallWidth) {
        CropRect.Left = TruncInt(static_cast<long double>(c - WallWidth) * scale * 0.5L);
        c = WallWidth;
      }
      CropRect.Bottom = TruncInt(CropRect.Top + b * scale);
      CropRect.Right = TruncInt(CropRect.Left + c * scale);
      ClampCropRect(CropRect, Rect(0, 0, w, h));
    } else if (fitting == CustomFit) {
      FrameActive = true;
    }
    // A zoomed frame starts in the picture's middle, the user's frame where it was.
    const bool zoomed = ZoomedScale() > 0;
    if ((keepCentre || zoomed) && w != 0 && h != 0) {
      FitCropFrame();
      const long double x = keepCentre ? centreX : w / 2.0L;
      const long double y = keepCentre ? centreY : h / 2.0L;
      const int width = CropRect.Width(), height = CropRect.Height();
      CropRect.Left = TruncInt(x - width / 2.0L);
      CropRect.Top = TruncInt(y - height / 2.0L);
      CropRect.Right = CropRect.Left + width;
      CropRect.Bottom = CropRect.Top + height;
      ClampCropRect(CropRect, Rect(0, 0, w, h));
    }
  }
  RefreshWallpaper();
}

long double TConverter::ZoomedScale() const {
  if (CropZoom <= 1.0 || !view_.KeepProportions()) return 0;
  const int fitting = view_.FittingIndex();
  const TPoint size = SourceSize();
  if ((fitting != FitWidth && fitting != FitHeight) || size.X == 0 || size.Y == 0) return 0;
  const long double fitted = fitting == FitWidth ? Divide(size.X, ReadWallWidth()) : Divide(size.Y, ReadWallHeight());
  if (fitted <= 1) return 0;
  return fitted / std::min<long double>(CropZoom, fitted);
}

double TConverter::MaxCropZoom() const {
  if (!view_.KeepProportions()) return 1;
  const int fitting = view_.FittingIndex();
  const TPoint size = SourceSize();
  if ((fitting != FitWidth && fitting != FitHeight) || size.X == 0 || size.Y == 0) return 1;
  const long double fitted = fitting == FitWidth ? Divide(size.X, ReadWallWidth()) : Divide(size.Y, ReadWallHeight());
  return static_cast<double>(std::max<long double>(1, fitted));
}

void TConverter::SetCropZoom(double zoom) {
  const TPoint size = SourceSize();
  const long double centreX = (static_cast<long double>(CropRect.Left) + CropRect.Right) / 2;
  const long double centreY = (static_cast<long double>(CropRect.Top) + CropRect.Bottom) / 2;
  const bool framed = FrameActive || ZoomedScale() > 0;
  CropZoom = std::max(1.0, zoom);
  if (size.X == 0 || size.Y == 0) return;
  WallWidth = ReadWallWidth();
  WallHeight = ReadWallHeight();
  FitCropFrame();
  const int width = CropRect.Width(), height = CropRect.Height();
  // The frame's centre stays; a frame the fitting placed and never moved starts in the picture's middle.
  const long double x = framed ? centreX : size.X / 2.0L;
  const long double y = framed ? centreY : size.Y / 2.0L;
  CropRect.Left = TruncInt(x - width / 2.0L);
  CropRect.Top = TruncInt(y - height / 2.0L);
  CropRect.Right = CropRect.Left + width;
  CropRect.Bottom = CropRect.Top + height;
  ClampCropRect(CropRect, Rect(0, 0, size.X, size.Y));
  RefreshWallpaper();
}

bool TConverter::MoveCropFrameTo(TPoint origin, bool quick) {
  const TPoint size = SourceSize();
  if (!FrameActive || size.X == 0 || size.Y == 0) return false;
  const int width = CropRect.Width(), height = CropRect.Height();
  // Far enough outside for any drag, and corner plus frame still inside 32 bits.
  const auto inside = [](int value) { return std::clamp(value, -1000000000, 1000000000); };
  CropRect = Rect(inside(origin.X), inside(origin.Y), inside(origin.X) + width, inside(origin.Y) + height);
  ClampCropRect(CropRect, Rect(0, 0, size.X, size.Y));
  FramePlaced = true;
  Dragging = quick;
  view_.RepaintPaintBox();
  if (quick) {
    BuildWallpaper(true);
    LumaPreview();
  } else {
    ReduceWallpaper();
  }
  return true;
}

void TConverter::FitCropFrame() {
  DestRect = Rect(0, 0, 0, 0);
  const int w = SourceSize().X;
  const int h = SourceSize().Y;
  const int fitting = view_.FittingIndex();
  if (const long double scale = ZoomedScale(); scale > 0) {
    // Each side spans the wallpaper's side times the scale, or the picture's whole side where that is shorter (that
    // side of the wallpaper then shows background, as the fitting's frame does).
    CropScale = StoreDouble(scale);
    const auto side = [scale](int wall, int picture, int& frame, int& dest) {
      const long double span = wall * scale;
      if (span >= picture) {
        frame = picture;
        dest = std::clamp(static_cast<int>(std::lround(picture / scale)), 1, wall);
      } else {
        frame = std::max(1, static_cast<int>(std::lround(span)));
        dest = wall;
      }
    };
    int frameWidth = 0, frameHeight = 0, destWidth = 0, destHeight = 0;
    side(WallWidth, w, frameWidth, destWidth);
    side(WallHeight, h, frameHeight, destHeight);
    CropRect.Right = CropRect.Left + frameWidth;
    CropRect.Bottom = CropRect.Top + frameHeight;
    ClampCropRect(CropRect, Rect(0, 0, w, h));
    DestRect.Left = (WallWidth - destWidth) / 2;
    DestRect.Top = (WallHeight - destHeight) / 2;
    DestRect.Right = DestRect.Left + destWidth;
    DestRect.Bottom = DestRect.Top + destHeight;
    FrameActive = true;
  } else if ((fitting == FitWidth || fitting == FitHeight) && RoundFit) {
    CropScale = StoreDouble(fitting == FitWidth ? Divide(w, WallWidth) : Divide(h, WallHeight));
    const bool across = fitting == FitWidth;  // the fitted side is the width
    const TRoundedFit fit = across ? RoundedFit(w, h, WallWidth, WallHeight) : RoundedFit(h, w, WallHeight, WallWidth);
    FrameActive = fit.Overflows;
    // The fitted side takes the picture's whole side; the other one its span, from where the frame was moved to.
    if (across) {
      CropRect.Left = 0;
      CropRect.Right = w;
      if (!fit.Overflows) CropRect.Top = 0;
      CropRect.Bottom = CropRect.Top + fit.SourceSpan;
      DestRect.Top = (WallHeight - fit.Cross) / 2;
      DestRect.Bottom = DestRect.Top + fit.Cross;
      DestRect.Right = WallWidth;
    } else {
      CropRect.Top = 0;
      CropRect.Bottom = h;
      if (!fit.Overflows) CropRect.Left = 0;
      CropRect.Right = CropRect.Left + fit.SourceSpan;
      DestRect.Left = (WallWidth - fit.Cross) / 2;
      DestRect.Right = DestRect.Left + fit.Cross;
      DestRect.Bottom = WallHeight;
    }
    ClampCropRect(CropRect, Rect(0, 0, w, h));
  } else if (fitting == FitWidth || fitting == FitHeight) {
    CropScale = StoreDouble(fitting == FitWidth ? Divide(w, WallWidth) : Divide(h, WallHeight));
    const long double scale = CropScale;
    int c = TruncInt(Divide(w, scale));
    int b = TruncInt(Divide(h, scale));
    if (fitting == FitWidth) {
      if (b > WallHeight) {
        FrameActive = true;
        b = WallHeight;
      } else {
        CropRect.Top = 0;
        DestRect.Top = TruncInt(static_cast<long double>(WallHeight - b) * 0.5L);
        FrameActive = false;
      }
    } else {
      if (c > WallWidth) {
        FrameActive = true;
        c = WallWidth;
      } else {
        CropRect.Left = 0;
        DestRect.Left = TruncInt(static_cast<long double>(WallWidth - c) * 0.5L);
        FrameActive = false;
      }
    }
    CropRect.Bottom = TruncInt(CropRect.Top + b * scale);
    CropRect.Right = TruncInt(CropRect.Left + c * scale);
    ClampCropRect(CropRect, Rect(0, 0, w, h));
    DestRect.Bottom = b + DestRect.Top;
    DestRect.Right = c + DestRect.Left;
  } else if (fitting == CustomFit) {
    CropScale = 1.0;
    CropRect.Right = CropRect.Left + WallWidth;
    CropRect.Bottom = CropRect.Top + WallHeight;
    DestRect = Rect(0, 0, WallWidth, WallHeight);
  }
}

// ---- Mouse ----------------------------------------------------------------------------------------------------

void TConverter::PaintBox1MouseDown(TMouseButton button, int x, int y) {
  if (button != mbLeft) return;
  Dragging = true;
  LastX = x;
  LastY = y;
}

void TConverter::PaintBox1MouseMove(int x, int y) {
  if (!FrameActive || !Dragging) return;
  const TPoint size = SourceSize();
  // Nothing to drag over while no picture is loaded (and DisplayScale is still 0).
  if (size.X == 0 || size.Y == 0) return;
  const long double dx = Divide(static_cast<long double>(x) - LastX, DisplayScale);
  const long double dy = Divide(static_cast<long double>(y) - LastY, DisplayScale);
  CropRect.Left = TruncInt(CropRect.Left + dx);
  CropRect.Top = TruncInt(CropRect.Top + dy);
  CropRect.Right = TruncInt(CropRect.Right + dx);
  CropRect.Bottom = TruncInt(CropRect.Bottom + dy);
  LastX = x;
  LastY = y;
  ClampCropRect(CropRect, Rect(0, 0, size.X, size.Y));
  FramePlaced = true;
  view_.RepaintPaintBox();
  BuildWallpaper(true);
  LumaPreview();
}

void TConverter::PaintBox1MouseUp(TMouseButton button, int, int) {
  if (button != mbLeft) return;
  Dragging = false;
  ReduceWallpaper();
}

bool TConverter::MoveCropFrame(int dx, int dy) {
  if (!FrameActive || Dragging) return false;
  const TPoint size = SourceSize();
  if (size.X == 0 || size.Y == 0) return false;
  const TRect before = CropRect;
  // 64-bit sums: a key step never overflows, whatever the frame's place.
  const auto moved = [](int edge, int by) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t(edge) + by, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  };
  CropRect =
      Rect(moved(CropRect.Left, dx), moved(CropRect.Top, dy), moved(CropRect.Right, dx), moved(CropRect.Bottom, dy));
  ClampCropRect(CropRect, Rect(0, 0, size.X, size.Y));
  if (CropRect == before) return false;
  FramePlaced = true;
  view_.RepaintPaintBox();
  ReduceWallpaper();
  return true;
}

void TConverter::PaintBox1Paint(TCanvas& canvas) {
  if (std::int64_t(displayBitmap_->Width()) * displayBitmap_->Height() <= 0) return;
  canvas.Draw(0, 0, *displayBitmap_);
  if (!FrameActive) return;
  const TRect frame = ShownCropFrame();
  canvas.Brush.Color = clBlack;
  canvas.FrameRect(frame);
  // A white line inside the black one, so that the frame shows on dark pictures as on light ones.
  if (frame.Width() > 2 && frame.Height() > 2) {
    canvas.Brush.Color = clWhite;
    canvas.FrameRect(Rect(frame.Left + 1, frame.Top + 1, frame.Right - 1, frame.Bottom - 1));
    canvas.Brush.Color = clBlack;
  }
}

TRect TConverter::ShownCropFrame() const {
  const long double scale = DisplayScale;
  TRect frame = Rect(TruncInt(CropRect.Left * scale), TruncInt(CropRect.Top * scale), TruncInt(CropRect.Right * scale),
                     TruncInt(CropRect.Bottom * scale));
  // Grown about its middle to the least size, then moved back inside the display where the display is larger.
  const auto grow = [](int& low, int& high, int limit) {
    if (high - low >= MinShownFrame) return;
    low = static_cast<int>((std::int64_t(low) + high - MinShownFrame) / 2);
    high = low + MinShownFrame;
    if (limit < MinShownFrame) return;
    if (low < 0) low = 0, high = MinShownFrame;
    if (high > limit) high = limit, low = limit - MinShownFrame;
  };
  grow(frame.Left, frame.Right, displayBitmap_->Width());
  grow(frame.Top, frame.Bottom, displayBitmap_->Height());
  return frame;
}

// ---- Settings -------------------------------------------------------------------------------------------------

void TConverter::CB1Click() {
  const bool keep = view_.KeepProportions();
  view_.SetFittingEnabled(keep);
  if (!keep) FrameActive = false;
  RG1Click();
}

void TConverter::RadioGroup1Click(int ditherIndex) {
  ChooseDitherMode(ditherIndex);
  ReduceWallpaper();
}

void TConverter::DitherChanged(int ditherIndex, const TDitherOptions& options) {
  ChooseDitherMode(ditherIndex);
  DitherOptions = options;
  ReduceWallpaper();
}

void TConverter::RadioGroup2Click() { ReduceWallpaper(); }

void TConverter::MaskEdit1Change() {
  if (ReadWallWidth() > Device.MaxWidth) view_.SetWidthText(std::to_string(Device.MaxWidth));
  if (ReadWallWidth() == 0) view_.SetWidthText(LeastSizeText(Device));
  ReduceWallpaper();
}

void TConverter::MaskEdit2Change() {
  if (ReadWallHeight() > Device.MaxHeight) view_.SetHeightText(std::to_string(Device.MaxHeight));
  if (ReadWallHeight() == 0) view_.SetHeightText(LeastSizeText(Device));
  ReduceWallpaper();
}

void TConverter::SwatchMouseUp(int swatch) {
  if (swatch < 0 || swatch >= static_cast<int>(Device.GreyCount())) return;
  const TColor ground = TransparentGround();
  BackgroundLevel = Device.Greys[static_cast<std::size_t>(swatch)];
  if (!ReloadForGround(ground)) RG1Click();
}

void TConverter::ChooseDevice(const TDeviceProfile& device) {
  const TColor ground = TransparentGround();
  Device = device;
  if (ReadWallWidth() > Device.MaxWidth) view_.SetWidthText(std::to_string(Device.MaxWidth));
  if (ReadWallHeight() > Device.MaxHeight) view_.SetHeightText(std::to_string(Device.MaxHeight));
  // The background stays where the device has its grey, else it takes the darkest, as the design's black is.
  if (Device.GreyIndex(BackgroundLevel) < 0) BackgroundLevel = Device.Greys.front();
  if (!ReloadForGround(ground)) RG1Click();
}

void TConverter::ToneChanged(const TToneSettings& tone) {
  const TColor ground = TransparentGround();
  Tone = tone;
  if (!ReloadForGround(ground)) ReduceWallpaper();
}

void TConverter::ResampleLightChanged(TResampleLight light) {
  ResampleLight = light;
  ReduceWallpaper();
}

void TConverter::SetPictureReading(const TPictureReading& reading) {
  if (reading == source_.Reading) return;
  source_.Reading = reading;
  if (!loadedFile_.empty()) LoadPicture(loadedFile_, loadedFrame_);
}

void TConverter::ResampleAlignChanged(TResampleAlign align) {
  ResampleAlign = align;
  ReduceWallpaper();
}

void TConverter::SetTurn(int rotate, bool mirror) {
  if (rotate == Rotate && mirror == Mirror) return;
  Rotate = rotate;
  Mirror = mirror;
  if (!loadedFile_.empty()) LoadPicture(loadedFile_, loadedFrame_);
}

bool TConverter::ReloadForGround(TColor before) {
  if (TransparentGround() == before || loadedFile_.empty()) return false;
  LoadPicture(loadedFile_, loadedFrame_);
  return true;
}

// ---- Rendering ------------------------------------------------------------------------------------------------

void TConverter::BuildWallpaper(bool fast) {
  WallWidth = ReadWallWidth();
  WallHeight = ReadWallHeight();
  view_.SetWallpaperControlSize(WallWidth, WallHeight);
  const TPoint size = SourceSize();
  if (size.X == 0 || size.Y == 0) {
    // No picture loaded: nothing is rendered and the wallpaper stays empty.
    wallpaper_ = TBitmap();
    view_.WallpaperChanged();
    return;
  }
  wallpaper_ = TBitmap(WallWidth, WallHeight, pf24bit);  // white
  const TScopeExit shown([this] { view_.WallpaperChanged(); });
  if (PassThrough) {
    const std::string refusal = PassThroughRefusal(SourceBitmap(), WallWidth, WallHeight, Device);
    if (!refusal.empty()) {
      wallpaper_ = TBitmap();
      throw EInvalidGraphic("Pass-through: " + refusal);
    }
    wallpaper_.Canvas().CopyRect(Rect(0, 0, WallWidth, WallHeight), SourceBitmap().Canvas(),
                                 Rect(0, 0, WallWidth, WallHeight));
    return;
  }
  if (const auto applied = ComposeWallpaper(wallpaper_, view_.FilterIndex(), fast, WallpaperResample()))
    appliedTone_ = *applied;
}

std::optional<TToneSettings> TConverter::ComposeWallpaper(TBitmap& wallpaper, int filterIndex, bool fast,
                                                          const TResampleOptions& resample) {
  const TPoint size = SourceSize();
  TCanvas& wall = wallpaper.Canvas();
  if (view_.KeepProportions()) {
    FitCropFrame();
    switch (view_.FittingIndex()) {
      case FitWidth:
      case FitHeight: StretchWithFilter(wall, DestRect, CropRect, fast, filterIndex, resample); break;
      case CustomFit: wall.CopyRect(DestRect, SourceBitmap().Canvas(), CropRect); break;
      default: return std::nullopt;
    }
    // Only the picture's rectangle: the background keeps its exact palette grey.
    return ApplyTone(wallpaper, DestRect, Tone);
  }
  StretchWithFilter(wall, Rect(0, 0, WallWidth, WallHeight), Rect(0, 0, size.X, size.Y), fast, filterIndex, resample);
  return ApplyTone(wallpaper, Rect(0, 0, WallWidth, WallHeight), Tone);
}

std::vector<TComparisonTile> TConverter::RenderComparison() {
  std::vector<TComparisonTile> tiles;
  if (SourceSize().X == 0 || SourceSize().Y == 0) return tiles;
  WallWidth = ReadWallWidth();
  WallHeight = ReadWallHeight();
  // A filter matters only where the picture is resampled; a one-to-one frame gives one row.
  const bool resampled = !(view_.KeepProportions() && view_.FittingIndex() == CustomFit);
  for (int filter = 0; filter < (resampled ? ResampleFilterCount : 1); ++filter) {
    TBitmap unreduced(WallWidth, WallHeight, pf24bit);
    if (!ComposeWallpaper(unreduced, resampled ? filter : view_.FilterIndex(), false, WallpaperResample()))
      return tiles;
    for (const TDitherMethod& method : DitherMethods) {
      TGIFImageSettings settings = WallpaperSettings();
      settings.DitherMode = method.Mode;
      TComparisonTile tile{resampled ? filter : -1, method.Mode, TBitmap(), {}};
      TGIFImage reduce(settings);
      reduce.Assign(unreduced);
      tile.Wallpaper.Assign(reduce);
      tiles.push_back(std::move(tile));
    }
  }
  // Scored once every tile is made: the target's render leaves the frame where the tiles' renders leave it.
  const TQualityMeasure measure(TargetLight(), Device.Viewing());
  for (TComparisonTile& tile : tiles) tile.Score = measure.Score(WallpaperLight(tile.Wallpaper, Device));
  return tiles;
}

TLightImage TConverter::TargetLight() {
  const TPoint size = SourceSize();
  if (size.X == 0 || size.Y == 0 || WallWidth <= 0 || WallHeight <= 0) return TLightImage();
  TBitmap target(WallWidth, WallHeight, pf24bit);
  // In light and by areas whatever the wallpaper's settings: what the eye should see averages light, each pixel
  // over its share of the frame.
  TResampleOptions resample = ResampleOptions;
  resample.Light = TResampleLight::Linear;
  resample.Align = TResampleAlign::Areas;
  ComposeWallpaper(target, TargetFilter, false, resample);
  const TRect picture = view_.KeepProportions() ? DestRect : Rect(0, 0, WallWidth, WallHeight);
  const int grey = Device.GreyIndex(BackgroundLevel);
  const double background = grey >= 0 ? Device.LightOf(static_cast<std::size_t>(grey))
                                      : SRGBLuminance(static_cast<TColor>(BackgroundLevel) * 0x010101u);
  TLightImage light(WallWidth, WallHeight, background);
  for (int y = std::max(picture.Top, 0); y < std::min(picture.Bottom, WallHeight); ++y) {
    const std::uint8_t* row = target.ScanLine(y);
    for (int x = std::max(picture.Left, 0); x < std::min(picture.Right, WallWidth); ++x)
      light.At(x, y) = SRGBLuminance(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
  return light;
}

TQualityScore TConverter::WallpaperQuality() {
  if (wallpaper_.Empty()) throw EInvalidGraphic("There is no wallpaper to score");
  return TQualityMeasure(TargetLight(), Device.Viewing()).Score(WallpaperLight(wallpaper_, Device));
}

void TConverter::StretchToWallpaper(TCanvas& dest, const TRect& destRect, const TRect& sourceRect, bool fast) {
  StretchWithFilter(dest, destRect, sourceRect, fast, view_.FilterIndex(), WallpaperResample());
}

TResampleOptions TConverter::WallpaperResample() const {
  TResampleOptions options = ResampleOptions;
  options.Light = ResampleLight;
  options.Align = ResampleAlign;
  return options;
}

void TConverter::StretchWithFilter(TCanvas& dest, const TRect& destRect, const TRect& sourceRect, bool fast,
                                   int filterIndex, const TResampleOptions& resample) {
  if (fast || (destRect.Width() == sourceRect.Width() && destRect.Height() == sourceRect.Height())) {
    dest.CopyRect(destRect, SourceBitmap().Canvas(), sourceRect);
    return;
  }
  const ResampleFilterEntry& filter = FilterAt(filterIndex);
  // A fit can leave no whole pixel on one side (a one-pixel-wide wallpaper of a wide picture): then only the
  // background is laid, instead of asking the resampler for an empty bitmap.
  const bool picture =
      sourceRect.Width() > 0 && sourceRect.Height() > 0 && destRect.Width() > 0 && destRect.Height() > 0;
  TBitmap resampled;
  if (picture) {
    const int width = sourceRect.Width(), height = sourceRect.Height();
    const TPoint size = SourceSize();
    const bool inside =
        sourceRect.Left >= 0 && sourceRect.Top >= 0 && sourceRect.Right <= size.X && sourceRect.Bottom <= size.Y;
    resampled = TBitmap(destRect.Width(), destRect.Height(), pf24bit);
    bool done = false;
    if (streamed_ && inside) {
      // The frame of a JPEG kept as its file: its rows decoded a band at a time, as they are resampled. A damaged
      // file is decoded whole instead, which shows the rows before the damage.
      try {
        const std::unique_ptr<TRowSource> rows =
            OpenJpegRows(streamed_->data(), streamed_->size(), source_.Limits, TurnedReading());
        StrecthRows(*rows, sourceRect, resampled, filter.Filter, filter.Width, resample);
        done = true;
      } catch (const EJpegDamaged&) {
      }
    }
    if (!done) {
      TBitmap& from = SourceBitmap();
      const bool rows24 = from.PixelFormat() == pf24bit || from.PixelFormat() == pfDevice;
      if (rows24 && inside) {
        // The common case, a frame inside a 24-bit picture: the resampler reads the frame where it lies.
        StrecthArea(from, sourceRect, resampled, filter.Filter, filter.Width, resample);
      } else {
        TBitmap crop(width, height, pf24bit);
        crop.Canvas().CopyRect(Rect(0, 0, width, height), from.Canvas(), sourceRect);
        Strecth(crop, resampled, filter.Filter, filter.Width, resample);
      }
    }
  }
  dest.Brush.Color = static_cast<TColor>(BackgroundLevel) * 0x010101u;
  dest.FloodFill(0, 0, FloodBorder, fsBorder);
  if (picture) dest.CopyRect(destRect, resampled.Canvas(), Rect(0, 0, resampled.Width(), resampled.Height()));
}

void TConverter::LumaPreview() {
  const int width = std::min(WallWidth, wallpaper_.Width());
  const int height = std::min(WallHeight, wallpaper_.Height());
  if (width <= 0 || height <= 0) return;
  const TScopeExit shown([this] { view_.WallpaperChanged(); });
  if (wallpaper_.PixelFormat() == pf24bit || wallpaper_.PixelFormat() == pfDevice) {
    // The drag path's wallpaper: rows of blue, green, red.
    for (int y = 0; y < height; ++y) {
      std::uint8_t* p = wallpaper_.ScanLine(y);
      for (int x = 0; x < width; ++x, p += 3) p[0] = p[1] = p[2] = Luma(p[2], p[1], p[0]);
    }
    return;
  }
  // Any other format goes through the canvas, each grey written as the nearest colour the bitmap holds.
  TCanvas& canvas = wallpaper_.Canvas();
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const TColor c = canvas.Pixel(x, y);
      const std::uint8_t l = Luma(GetRValue(c), GetGValue(c), GetBValue(c));
      canvas.SetPixel(x, y, RGB(l, l, l));
    }
  }
}

void TConverter::ReduceWallpaper() {
  BuildWallpaper(false);
  if (wallpaper_.Empty()) return;
  if (WriteLibraryDefaults) {
    GIFImageDefaultColorReduction = rmWindowsGray;
    GIFImageDefaultColorReductionBits = 2;
  }
  {
    TGIFImageSettings settings = WallpaperSettings();
    // A picture passed through holds only the device's greys, each of which the nearest grey keeps.
    if (PassThrough) settings.DitherMode = dmNearest;
    TGIFImage tempGIF(settings);  // released here, also when the import or the rendering fails
    tempGIF.Assign(wallpaper_);
    wallpaper_.Assign(tempGIF);
  }
  view_.WallpaperChanged();
}

void TConverter::RefreshWallpaper() {
  ReduceWallpaper();
  view_.SetFilterGroupEnabled(!(view_.KeepProportions() && CropScale == 1.0));
  view_.RepaintPaintBox();
}

// ---- Saving ---------------------------------------------------------------------------------------------------

void TConverter::SaveWallpaper(const std::string& fileName, const TWallpaperFileOptions& options) {
  const TWallpaperFileKind kind = ChosenWallpaperFileKind(fileName, options);
  switch (kind) {
    case wfBitmap: wallpaper_.SaveToFile(fileName); break;
    case wfPng:
    case wfRaw:
    case wfCHeader:
    case wfBmp2:
    case wfBmp4:
    case wfPgm:
    case wfGreyPng:
      if (wallpaper_.Empty()) throw EInvalidGraphic("Cannot save an empty bitmap");
      NamingFile(fileName, [&] { CheckWallpaperFile(kind, Device, options, fileName); });
      WriteFileSafely(
          fileName, [&](TStream& stream) { WriteWallpaperFile(wallpaper_, kind, stream, Device, options, fileName); });
      break;
    case wfGif: {
      // Made as a wallpack of this one wallpaper is, so the two files are the same bytes.
      if (wallpaper_.Empty()) throw EInvalidGraphic("Cannot save an empty bitmap");
      TGIFImage gif(WallpaperSettings());
      gif.Assign(nullptr);
      gif.Add(wallpaper_);
      gif.OptimizeColorMap();
      gif.SaveToFile(fileName);
      break;
    }
  }
}

struct TConverter::TShownPicture {
  std::unique_ptr<TGraphic> Graphic;
  std::optional<TMemoryBlock> Streamed;
  TPoint StreamedSize;
  std::unique_ptr<TBitmap> Display;
  TBitmap Wallpaper;
  TToneSettings AppliedTone;
  std::string LoadedFile;
  int LoadedFrame;
  bool FrameActive;
  double DisplayScale, CropScale;
  TRect CropRect, DestRect;
  int WallWidth, WallHeight;
  bool FramePlaced;
};

TConverter::TShownPicture TConverter::SetAsideShownPicture() {
  TShownPicture shown{source_.ReleaseGraphic(),
                      std::move(streamed_),
                      streamedSize_,
                      std::move(displayBitmap_),
                      std::move(wallpaper_),
                      appliedTone_,
                      loadedFile_,
                      loadedFrame_,
                      FrameActive,
                      DisplayScale,
                      CropScale,
                      CropRect,
                      DestRect,
                      WallWidth,
                      WallHeight,
                      FramePlaced};
  streamed_.reset();
  displayBitmap_ = std::make_unique<TBitmap>();
  wallpaper_ = TBitmap();
  // Nothing shown is of that file any more: a new ground or turn must not read it again, the title not name it.
  loadedFile_.clear();
  loadedFrame_ = 0;
  FrameActive = false;
  return shown;
}

void TConverter::PutBackShownPicture(TShownPicture& shown) {
  source_.SetGraphic(std::move(shown.Graphic));
  streamed_ = std::move(shown.Streamed);
  streamedSize_ = shown.StreamedSize;
  displayBitmap_ = std::move(shown.Display);
  wallpaper_ = std::move(shown.Wallpaper);
  appliedTone_ = shown.AppliedTone;
  loadedFile_ = shown.LoadedFile;
  loadedFrame_ = shown.LoadedFrame;
  FrameActive = shown.FrameActive;
  DisplayScale = shown.DisplayScale;
  CropScale = shown.CropScale;
  CropRect = shown.CropRect;
  DestRect = shown.DestRect;
  FramePlaced = shown.FramePlaced;
  WallWidth = shown.WallWidth;
  WallHeight = shown.WallHeight;
  Dragging = false;
  // Before any render the control keeps the size the wallpack's renders gave it, that of the size fields.
  if (WallWidth != 0 || WallHeight != 0) view_.SetWallpaperControlSize(WallWidth, WallHeight);
  view_.WallpaperChanged();
  view_.SetFilterGroupEnabled(!(view_.KeepProportions() && CropScale == 1.0));
  view_.RepaintPaintBox();
}

void TConverter::MakeWallpack(TWallpackView& dialog, const std::vector<std::string>& fileNames) {
  std::vector<TSourceFrame> sources;
  sources.reserve(fileNames.size());
  for (const std::string& name : fileNames) sources.push_back({name, 0});
  MakeWallpack(dialog, sources);
}

void TConverter::MakeWallpack(TWallpackView& dialog, const std::vector<TSourceFrame>& sources,
                              const TFrameTiming& timing) {
  TShownPicture shown = SetAsideShownPicture();
  const TScopeExit putBack([this, &shown] { PutBackShownPicture(shown); });
  view_.SetWallpaperVisible(false);
  const TScopeExit showAgain([this] { view_.SetWallpaperVisible(true); });
  // The wallpapers are 8-bit already, so no colours are reduced here; the settings choose the compression.
  TGIFImage wallpackGIF(WallpaperSettings());
  wallpackGIF.Assign(nullptr);
  std::int64_t added = 0;  // thumbnails shown so far: a skipped file leaves no gap
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!dialog.WallpackProgress(i, sources.size())) return;
    try {
      LoadPicture(sources[i].FileName, sources[i].Frame);
    } catch (Exception& e) {
      if (!dialog.SkipBadFile(sources[i].FileName, e.what())) throw;
      continue;
    }
    wallpackGIF.Add(wallpaper_);
    const std::int64_t left = 2 + std::int64_t(Device.ThumbnailPitch()) * added++;
    dialog.AddThumbnail(wallpaper_, static_cast<int>(std::min<std::int64_t>(left, std::numeric_limits<int>::max())), 2,
                        WallHeight);
    dialog.WallpaperMade(sources[i].FileName, sources[i].Frame);
  }
  // Every file skipped leaves a pack without frames, which has no table to optimize.
  if (wallpackGIF.Images().GetCount() > 0) wallpackGIF.OptimizeColorMap();
  ApplyFrameTiming(wallpackGIF, timing);
  if (!dialog.WallpackProgress(sources.size(), sources.size())) return;
  // The last picture made is no frame chosen in the dialog: the window shows none until one is.
  ShowWallpaperOnly(TBitmap());
  if (!dialog.ShowModal()) return;
  if (const std::optional<std::string> name = dialog.AskSaveFileName())
    if (!dialog.SaveEditedPack(*name)) {
      wallpackGIF.OnProgress = [&dialog](TGraphic&, TProgressStage stage, int percent, bool, const TRect&,
                                         const std::string&) {
        if (stage == psRunning) dialog.SavingProgress(percent);
      };
      wallpackGIF.SaveToFile(*name);
    }
}

void TConverter::EditWallpack(TWallpackView& dialog) {
  // The frames chosen in the editor are loaded here, in place of the picture shown.
  TShownPicture shown = SetAsideShownPicture();
  const TScopeExit putBack([this, &shown] { PutBackShownPicture(shown); });
  view_.SetWallpaperVisible(false);
  const TScopeExit showAgain([this] { view_.SetWallpaperVisible(true); });
  view_.WallpaperChanged();
  view_.RepaintPaintBox();
  if (!dialog.ShowModal()) return;
  if (const std::optional<std::string> name = dialog.AskSaveFileName()) dialog.SaveEditedPack(*name);
}

void TConverter::ShowWallpaperOnly(const TBitmap& wallpaper) {
  SetAsideShownPicture();
  if (!wallpaper.Empty()) wallpaper_.Assign(wallpaper);
  WallWidth = wallpaper_.Width();
  WallHeight = wallpaper_.Height();
  if (!wallpaper_.Empty()) view_.SetWallpaperControlSize(WallWidth, WallHeight);
  view_.WallpaperChanged();
  view_.RepaintPaintBox();
}
