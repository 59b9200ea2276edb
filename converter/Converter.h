// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The wallpaper converter: the main window's state and routines in plain C++, so that the window (app/) and the
// command line (cli/) run the very same code. The window is a thin layer: it owns the controls and forwards their
// events here; this object reads the controls' values and asks for repaints through TConverterView.
//
// Arithmetic follows the window's rules: products and quotients with a 64-bit significand (long double),
// CropScale and DisplayScale stored as 64-bit floats (double), whole pixels by truncation toward zero.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/Device.h"
#include "converter/FrameTiming.h"
#include "converter/Quality.h"
#include "converter/Tone.h"
#include "converter/WallpaperFile.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"
#include "platform/Types.h"
#include "resample/Resample.h"

// What the converter needs from its window (or from the command line's stand-in).
class TGifFrames;

class TConverterView {
 public:
  virtual ~TConverterView() = default;
  // The size fields' texts ("96", "01", "" ...) and their setters (which raise the fields' change events in the
  // window; the stand-in just stores the text).
  virtual std::string WidthText() const = 0;
  virtual std::string HeightText() const = 0;
  virtual void SetWidthText(const std::string& text) = 0;
  virtual void SetHeightText(const std::string& text) = 0;
  // "Keep proportions", "Fitting" item index (0 fit width, 1 fit height, 2 custom fit), "ResampleFilter" item index
  // (0 to 6, the resampler's filter table order).
  virtual bool KeepProportions() const = 0;
  virtual int FittingIndex() const = 0;
  virtual int FilterIndex() const = 0;
  // The paint box's current size (249 x 281 in the window).
  virtual int PaintBoxWidth() const = 0;
  virtual int PaintBoxHeight() const = 0;
  // Repaint the paint box now (it then calls TConverter::PaintBox1Paint).
  virtual void RepaintPaintBox() = 0;
  virtual void SetFittingEnabled(bool enabled) = 0;
  virtual void SetFilterGroupEnabled(bool enabled) = 0;
  // The wallpaper image control (Image2): resized to the wallpaper on every render, hidden during a wallpack.
  virtual void SetWallpaperControlSize(int width, int height) = 0;
  virtual void SetWallpaperVisible(bool visible) = 0;
  // The wallpaper picture changed: show it.
  virtual void WallpaperChanged() = 0;
  // A picture loaded, but its reader warned (a damaged GIF whose missing pixels show black, say): warnings holds
  // each message in the order given, at least one. fileName is as LoadPicture got it. Not called for a clean load.
  virtual void LoadWarnings(const std::string& fileName, const std::vector<std::string>& warnings) {
    (void)fileName;
    (void)warnings;
  }
};

// The warnings of one file in one short text: the first message, and how many more there were.
std::string WarningSummary(const std::vector<std::string>& warnings);

// The wallpack dialog as MakeWallpack drives it.
class TWallpackView {
 public:
  virtual ~TWallpackView() = default;
  // A thumbnail: an image control in the scroll box at (left, top), height `height`, holding a copy of bitmap.
  virtual void AddThumbnail(const TBitmap& bitmap, int left, int top, int height) = 0;
  // Shows the dialog modally; true when it closed with "Save".
  virtual bool ShowModal() = 0;
  // Runs the GIF save dialog (default extension "gif"); the chosen file, or nothing when cancelled.
  virtual std::optional<std::string> AskSaveFileName() = 0;
  // A file could not be read (message says why, naming it): true skips it and the wallpack goes on without it;
  // false (the default) stops the wallpack there, the exception passed on.
  virtual bool SkipBadFile(const std::string& fileName, const std::string& message) {
    (void)fileName;
    (void)message;
    return false;
  }
  // The wallpaper of frame `frame` of fileName was just made and shown by AddThumbnail: the converter shows that
  // picture, crop frame and wallpaper now (an editor takes the frame from it).
  virtual void WallpaperMade(const std::string& fileName, int frame) {
    (void)fileName;
    (void)frame;
  }
  // After AskSaveFileName: a dialog whose frames were edited writes them to fileName itself and returns true;
  // false (the default) has the converter write the pack it made.
  virtual bool SaveEditedPack(const std::string& fileName) {
    (void)fileName;
    return false;
  }
  // Called before each file is read (done files of total converted) and once after the last (done == total);
  // false stops the wallpack there: nothing more is read, shown or saved.
  virtual bool WallpackProgress(std::size_t done, std::size_t total) {
    (void)done;
    (void)total;
    return true;
  }
  // While the converter writes the pack (after AskSaveFileName): percent (0 to 100) of its frames written, after
  // each frame.
  virtual void SavingProgress(int percent) { (void)percent; }
};

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// One tile of the comparison sheet: the wallpaper as the current settings render it with another filter and
// dithering method.
struct TComparisonTile {
  int Filter;  // entry of ResampleFilters; -1 where the frame is copied one to one and no filter applies
  TDitherMode DitherMode;
  TBitmap Wallpaper;    // 8-bit, the four greys: what "Save" would write with that filter and method
  TQualityScore Score;  // of Wallpaper against the one target of every tile (TConverter::TargetLight)
};

class TConverter {
 public:
  // limits: how large a picture LoadPicture (and so MakeWallpack) accepts; metafiles: how the metafiles it reads
  // are drawn.
  explicit TConverter(TConverterView& view, const TPictureLimits& limits = {},
                      const TMetafileRendering& metafiles = {});
  ~TConverter();
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // Event handlers, named after the window's.
  void FormCreate(int ditherIndex);  // DitherMode := ditherIndex; an empty display bitmap
  // Reads the picture, shows it and renders the wallpaper. Its content chooses the reader (see
  // TPicture::LoadFromFile); a GIF under ".gif" is read and rendered by the GIF library itself. A failure's exception
  // names the file (Exception::NameFile; a file that cannot be opened is named by its own message) and leaves the
  // previous picture; a picture without pixels loads as none and then fails with SEmptyPicture. The reader's
  // warnings go to the view.
  void LoadPicture(const std::string& fileName);

  // LoadPicture in two halves, so that the slow one can run on another thread: ReadPicture decodes the file and
  // touches nothing of a converter; ShowPicture makes the result the picture shown (display, frame, render).
  // LoadPicture(f) is ShowPicture(f, ReadPicture(f, ReadSettings())). Both raise as LoadPicture raises.
  struct TReadSettings {
    TPictureLimits Limits;
    // How a metafile's picture is drawn.
    TMetafileRendering Metafiles;
    TColor Ground = clWhite;  // what transparent pixels are laid over (TransparentGround())
    bool StreamRows = false;
    TGIFImageSettings GifSettings;  // what the document of a GIF file is made with
    TPictureReading Reading;        // the file's orientation and colour profile applied or not
  };
  struct TPictureRead {
    std::unique_ptr<TBitmap> Bitmap;       // the picture as a bitmap, or null for a streamed JPEG
    std::optional<TMemoryBlock> Streamed;  // a streamed JPEG's file
    TPoint StreamedSize{0, 0};
    std::vector<std::string> Warnings;  // the reader's, in order
  };
  TReadSettings ReadSettings() const;
  // frames, when given, receives the document of an animated GIF a frame past 0 was read from, composited to that
  // frame, so that later frames can continue from it.
  static TPictureRead ReadPicture(const std::string& fileName, const TReadSettings& settings, int frame = 0,
                                  std::unique_ptr<TGifFrames>* frames = nullptr);
  void ShowPicture(const std::string& fileName, TPictureRead picture);
  // The same for one frame of an animated GIF (0 for the first), composited as a viewer shows it at that frame: the
  // frames before it drawn over the ground in turn, each left, cleared to the ground or taken back as its disposal
  // says, transparent pixels showing what lies below. Frame 0 is exactly LoadPicture(fileName). A frame the file
  // does not have (any frame past 0 of a picture that is not a GIF) fails naming the file; the picture shown stays,
  // except for a GIF document under a name other than ".gif", which is read before its frames are counted.
  void LoadPicture(const std::string& fileName, int frame);
  // How many frames the picture in the file has: a GIF's frames (0 for one without any), 1 for any other picture.
  // Only a GIF is read, as far as its frames; another kind is not opened past its signature.
  static int PictureFrameCount(const std::string& fileName, const TPictureLimits& limits = {});
  void CB1Click();
  void RG1Click();
  void RadioGroup1Click(int ditherIndex);  // DitherMode := ditherIndex, then ReduceWallpaper
  // The "Adjust" group's dithering controls (the methods beyond the radio group's seven, strength, linear light):
  // DitherMode := ditherIndex as RadioGroup1Click takes it, DitherOptions := options, then ReduceWallpaper.
  void DitherChanged(int ditherIndex, const TDitherOptions& options);
  void RadioGroup2Click();
  void MaskEdit1Change();
  void MaskEdit2Change();
  // Swatches P0 to P3 (any mouse button): BackgroundLevel 0, 128, 192, 255, then RG1Click (or, when transparent
  // pixels lie on the background grey, the picture is read again). The window lowers the chosen swatch's bevel
  // itself. Another device has a swatch for each of its greys.
  void SwatchMouseUp(int swatch);
  // The window's device setting: the wallpaper made for device from now on. The size fields are held to its
  // largest wallpaper, a background grey it lacks becomes its darkest, then RG1Click (or, when transparent pixels
  // lie on a background grey that changed, the picture is read again). The window shows its swatches and masks.
  void ChooseDevice(const TDeviceProfile& device);
  // The "Adjust" controls: takes the tone settings and renders again. A change of the ground of transparent
  // pixels (the option, or with it the background grey) reads the picture's file again, since the pixels are laid
  // over their ground as the file is read.
  void ToneChanged(const TToneSettings& tone);
  // The window's "Resample in linear light": renders again with light.
  void ResampleLightChanged(TResampleLight light);
  // Whether pictures are stood upright by their EXIF orientation and their colour profiles converted to sRGB (the
  // window's choices, the command line's --no-auto-orient and --no-colour-management); a change reads the picture
  // shown again.
  const TPictureReading& PictureReading() const { return source_.Reading; }
  void SetPictureReading(const TPictureReading& reading);
  // The window's "Resample by pixel areas": renders again with align.
  void ResampleAlignChanged(TResampleAlign align);
  // The user's turn of the picture before anything else sees it: a left-to-right mirror (Mirror), then Rotate
  // degrees clockwise (0, 90, 180 or 270), after the file's orientation and as one transform with it where the
  // reader applies that (ReadSettings().Reading.Turn). The crop frame, the fitting and the display see the turned
  // picture. SetTurn reads the picture shown again, which puts the crop frame where the fitting places it.
  int Rotate = 0;
  bool Mirror = false;
  void SetTurn(int rotate, bool mirror);
  void PaintBox1MouseDown(TMouseButton button, int x, int y);
  void PaintBox1MouseMove(int x, int y);
  void PaintBox1MouseUp(TMouseButton button, int x, int y);
  // The arrow keys: moves a movable crop frame (FrameActive, no drag under way) by dx, dy source pixels, held
  // inside the picture as a drag holds it, then repaints and renders the wallpaper properly. Returns whether the
  // frame moved.
  bool MoveCropFrame(int dx, int dy);
  // The picture view's drag and click: the crop frame's corner to origin (picture pixels), held inside the picture
  // as a drag holds it; with quick, the quick preview of a drag under way, else the proper render. Returns whether
  // the frame is movable.
  bool MoveCropFrameTo(TPoint origin, bool quick);
  // The crop zoom: 1 is the fitting's frame, larger values a frame that many times smaller, up to the one-to-one
  // frame (MaxCropZoom). Applied by fit width and fit height with "Keep proportions": the frame keeps the
  // wallpaper's proportions where the picture has room for them, stays inside the picture and is movable. Values
  // beyond MaxCropZoom are held there; 1 and below render exactly the fitting's frame.
  double CropZoom = 1.0;
  // The crop zoom at which one picture pixel makes one wallpaper pixel: the fitting's scale, 1 where no zoom
  // applies (custom fit, stretching, a picture no larger than the wallpaper, no picture).
  double MaxCropZoom() const;
  // Another crop zoom, the frame's centre kept (held inside the picture), then the proper render.
  void SetCropZoom(double zoom);
  // Whether the user placed the crop frame (a drag, the keys, MoveCropFrameTo, PlaceCropFrame) since the picture
  // was shown or the frame was placed again. When RG1Click finds another fitting (or "Keep proportions" turned on)
  // the new frame keeps that frame's centre, held inside the picture (a side the new frame fills starts at 0);
  // RG1Click for anything else (a swatch, a device) places the frame as designed.
  bool FramePlaced = false;
  // Draws the display bitmap at (0, 0) and, when FrameActive, the crop frame, onto the paint box's canvas: a black
  // outline at ShownCropFrame() with a white one just inside it.
  void PaintBox1Paint(TCanvas& canvas);
  // The crop frame in display pixels as the paint box shows it: CropRect times DisplayScale, each side grown about
  // its middle to at least MinShownFrame pixels (and kept inside the display bitmap where that is large enough),
  // so that a small frame on a large picture stays visible and can be found.
  TRect ShownCropFrame() const;
  static constexpr int MinShownFrame = 6;
  // "Save": writes the wallpaper bitmap as a BMP file (safely: an existing file is replaced only on success).
  // options.Kind chooses another kind than the extension's, options.Layout the packing of a raw file or C header
  // (converter/WallpaperFile.h).
  void SaveWallpaper(const std::string& fileName, const TWallpaperFileOptions& options = {});
  // "Make Wallpack" after the open dialog: converts every file, fills the dialog, saves on confirmation. However it
  // ends (saved, cancelled, a file that failed), the window then shows again the picture, crop frame and wallpaper
  // it showed before, as they were: the wallpack's pictures do not replace the user's work.
  void MakeWallpack(TWallpackView& dialog, const std::vector<std::string>& fileNames);
  // The same for pictures that may be frames of animated GIFs: each file with the frame LoadPicture takes.
  struct TSourceFrame {
    std::string FileName;
    int Frame = 0;
  };
  // timing: the delays, disposals and loop count the pack it writes gets (none by default, as designed).
  void MakeWallpack(TWallpackView& dialog, const std::vector<TSourceFrame>& sources, const TFrameTiming& timing = {});
  // The wallpack editor opened on frames of its own (a pack or a project it read): nothing is converted here. The
  // dialog is shown; on "Save" and a file name the dialog writes its frames (SaveEditedPack), nothing else is
  // written. The picture shown is set aside and put back as MakeWallpack does.
  void EditWallpack(TWallpackView& dialog);
  // A wallpaper without its picture (a wallpack frame whose picture is not at hand; an empty one for none): no
  // picture, file or crop frame is shown, the wallpaper is shown as it is. A render then leaves no wallpaper, as it
  // does without a picture.
  void ShowWallpaperOnly(const TBitmap& wallpaper);

  // The routines.
  static void ClampCropRect(TRect& rect, const TRect& bounds);
  void FitCropFrame();
  void BuildWallpaper(bool fast);
  void StretchToWallpaper(TCanvas& dest, const TRect& destRect, const TRect& sourceRect, bool fast);
  void LumaPreview();
  // "Compare...": the wallpaper of the current picture, frame, size, background and tone with every resampling
  // filter (in ResampleFilters order) and every dithering method (in the catalogue's order, DitherMethods, with
  // DitherOptions), filter by filter. The picture is resampled once per filter and that wallpaper reduced once per
  // method. A frame copied one to one (custom fit) gives one row, Filter -1. Nothing is shown or changed but WallWidth
  // and WallHeight (read from the fields as a render reads them) and the crop frame's fitted size; empty without a
  // picture. Each tile is scored against TargetLight().
  std::vector<TComparisonTile> RenderComparison();
  // What the eye should see of the current picture, frame, size, background and tone (WallWidth x WallHeight, as
  // the last render or RenderComparison left them): the crop frame resampled in linear light, by pixel areas, with
  // TargetFilter onto the frame's place on the wallpaper (DestRect; the whole wallpaper when the picture is stretched),
  // its light the sRGB luminance of the result, and the background grey's light on the device where the frame does not
  // cover. The tone curve and the grey mode are the user's intent and belong to the target; the wallpaper's filter
  // and dithering method do not, so that every tile of the comparison sheet has the same target. Empty without a
  // picture.
  TLightImage TargetLight();
  // The filter of the target: Lanczos3, the design's own choice for the wallpaper and the display.
  static constexpr int TargetFilter = 5;
  // The score of the wallpaper shown (Wallpaper(), its light on the Device) against TargetLight(), seen at the
  // device's viewing. The window's status line and `korvana convert --report-quality` show this; a tile of the
  // comparison sheet with the same filter and method has the same score. Raises EInvalidGraphic without a
  // wallpaper.
  TQualityScore WallpaperQuality();
  // The wallpaper through a GIF document made with WallpaperSettings() and back: the four greys.
  void ReduceWallpaper();
  void RefreshWallpaper();
  // The size fields' values: a text that is not a whole number counts as 96 (92); blanks around the digits do not
  // count ("5 " is 5).
  int ReadWallWidth() const;
  int ReadWallHeight() const;

  // State, as the window holds it.
  TBitmap& SourceBitmap();  // the source picture as a bitmap (Image1); decodes a streamed JPEG whole first
  // The size of the picture loaded, 0 x 0 for none (of a streamed JPEG too, which has no source bitmap yet).
  TPoint SourceSize() const;
  TBitmap& DisplayBitmap() { return *displayBitmap_; }
  TBitmap& Wallpaper() { return wallpaper_; }  // Image2's picture
  bool FrameActive = false;
  bool Dragging = false;
  double DisplayScale = 0.0;
  double CropScale = 0.0;
  // The fitted size rounded (fit width and fit height): the fitted side fills the wallpaper's side exactly and takes
  // the picture's whole side, the other side is rounded to the nearest pixel. Off, the design's truncations can
  // leave the fitted side a pixel short, a line of background, and drop the picture's last pixels.
  bool RoundFit = false;
  // TRenderSettings::PassThrough: the picture is the wallpaper, or the render is refused with EInvalidGraphic
  // "Pass-through: <PassThroughRefusal>" and leaves no wallpaper.
  bool PassThrough = false;
  // Why picture cannot be a width x height wallpaper of the device as it is, "" when it can: "the picture is 120 x
  // 80 pixels, not the wallpaper's 96 x 92", or its first pixel (row by row) that is not one of the device's greys:
  // "pixel 12, 3 is grey 100, not one of 0, 128, 192 or 255", "pixel 0, 0 is red 255, green 0, blue 0, not one of
  // the greys 0, 128, 192 or 255".
  static std::string PassThroughRefusal(TBitmap& picture, int width, int height, const TDeviceProfile& device);
  TRect CropRect{0, 0, 0, 0};
  TRect DestRect{0, 0, 0, 0};
  int LastX = 0, LastY = 0;
  int WallWidth = 0, WallHeight = 0;
  int BackgroundLevel = 0;
  // The device the wallpaper is made for: its largest size (the size fields' limits and fallbacks), its greys (the
  // swatches) and the wallpack's thumbnail pitch.
  TDeviceProfile Device = DesignDevice;
  // Brightness, contrast, gamma, grey mode and the ground of transparent pixels; applied by every render (the
  // ground by the next load). Neutral by default: the wallpaper is then exactly what it is without them.
  TToneSettings Tone;
  // Tone as the last render applied it: with Tone.Auto, the brightness, contrast and gamma it chose.
  const TToneSettings& AppliedTone() const { return appliedTone_; }
  // The "Dithering Method" (an index that names no TDitherMode leaves it as it is).
  // Whether LoadPicture makes the shrunk picture for the paint box. A caller that never paints (the command line)
  // turns it off: DisplayScale, the frame and the wallpaper stay the same, the display bitmap stays empty.
  bool MakeDisplay = true;
  // Whether LoadPicture may keep a JPEG (not CMYK) as its file's bytes and decode its rows afresh, a band at a time,
  // for each render that resamples: the wallpaper is the same, and the whole picture is never in memory. For a
  // caller that only renders (the command line). Anything that needs the picture's pixels otherwise (a copy at
  // scale 1, a frame reaching outside the picture) decodes it whole, once.
  bool StreamRows = false;
  TDitherMode DitherMode = dmFloydSteinberg;
  // How every resample of the converter runs (its threads); the bytes are the same whatever is chosen. A caller
  // that runs one converter per core sets one thread. Its Light and Align are not read: see ResampleLight and
  // ResampleAlign.
  TResampleOptions ResampleOptions;
  // What the resamples of the wallpaper (and of the comparison sheet's tiles) average; the display's shrink of the
  // picture always averages code values.
  TResampleLight ResampleLight = TResampleLight::CodeValues;
  // Where the resamples of the wallpaper (and of the sheet's tiles) place its pixels; the display's shrink of the
  // picture always lets the ends meet.
  TResampleAlign ResampleAlign = TResampleAlign::Ends;
  // Strength and linear light of DitherMode, passed into the converter's documents.
  TDitherOptions DitherOptions;
  // The window also writes its choices into the GIF library's defaults: the dithering method into
  // GIFImageDefaultDitherMode, and rmWindowsGray with 2 reduction bits on every reduction, so documents made
  // elsewhere in the window reduce the same way. The command line turns this off and leaves the defaults alone.
  bool WriteLibraryDefaults = true;
  // What the converter's GIF documents are made with: rmWindowsGray, 2 reduction bits, DitherMode with its
  // DitherOptions, and the library's default compression.
  TGIFImageSettings WallpaperSettings() const;
  const TPictureLimits& PictureLimits() const { return source_.Limits; }
  // The limits of the pictures read from now on; the picture shown stays.
  void SetPictureLimits(const TPictureLimits& limits) { source_.Limits = limits; }
  // The file of the picture shown as LoadPicture got it; "" before the first load that succeeded.
  const std::string& LoadedFile() const { return loadedFile_; }
  // Which frame of LoadedFile() is shown (0 but for a later frame of an animated GIF); a new ground reads it again.
  int LoadedFrame() const { return loadedFrame_; }
  // What the next load lays transparent pixels over: the background grey with Tone.TransparentOnBackground, else
  // white.
  TColor TransparentGround() const;

 private:
  // The wallpaper (white, WallWidth x WallHeight, 24 bits) laid out, resampled with the filter and toned as the
  // view's settings say; the tone applied, or nothing for a fitting index that renders no picture.
  // resample: how the picture is resampled (ResampleOptions for a wallpaper).
  // The resample options of the wallpaper's renders: ResampleOptions with its ResampleLight and ResampleAlign.
  TResampleOptions WallpaperResample() const;
  // The source pixels a wallpaper pixel takes with the crop zoom: the fitting's scale divided by the zoom held to
  // MaxCropZoom; 0 where no zoom applies (then the fitting's own frame).
  long double ZoomedScale() const;
  // The fitting of the last RG1Click (-1 stretching), so that it knows whether the fitting changed.
  int lastFitting_ = -2;
  std::optional<TToneSettings> ComposeWallpaper(TBitmap& wallpaper, int filterIndex, bool fast,
                                                const TResampleOptions& resample);
  void StretchWithFilter(TCanvas& dest, const TRect& destRect, const TRect& sourceRect, bool fast, int filterIndex,
                         const TResampleOptions& resample);
  // The dithering method of a radio-group index; indexes that name no TDitherMode change nothing.
  void ChooseDitherMode(int ditherIndex);
  // The reading of every load: source_.Reading with the user's turn.
  TPictureReading TurnedReading() const;
  // The readers lay transparent pixels over the ground as they decode: when it is no longer `before`, the picture
  // shown is read again (which renders it). Returns whether it was.
  bool ReloadForGround(TColor before);
  // What the window shows of a picture, set aside while a wallpack loads its own pictures and put back after it.
  struct TShownPicture;
  TShownPicture SetAsideShownPicture();
  void PutBackShownPicture(TShownPicture& shown);

  TConverterView& view_;
  TPicture source_;
  std::unique_ptr<TBitmap> displayBitmap_;
  TBitmap wallpaper_;
  TToneSettings appliedTone_;
  // The file of the picture shown, "" before the first load that succeeded.
  std::string loadedFile_;
  int loadedFrame_ = 0;
  struct THeldAnimation;
  // The animation LoadPicture read a frame of last, until a picture of another file is shown.
  std::unique_ptr<THeldAnimation> animation_;
  // Frame frame (past 0) of the file, read as ReadPicture reads it or continued from the animation held.
  TPictureRead ReadFrame(const std::string& fileName, int frame);
  // With StreamRows, the file of a JPEG loaded undecoded, and its size; source_ then holds nothing.
  std::optional<TMemoryBlock> streamed_;
  // The warnings of a streamed JPEG decoded whole after all (damage its rows ran into), for the load under way.
  std::vector<std::string> lateWarnings_;
  TPoint streamedSize_{0, 0};
};
