// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TForm1: the main window. It holds the design's controls, forwards each event to the converter's handler of the
// same name (through Guarded, so failures reach the error box) and shows what the converter produces. The parts
// added beside the design are panels of their own (app/panels/): "Adjust", "Device view", the frame stepper and
// the status line.
//
// The design's names (control, caption, the window's handler, the converter's routine):
//   PaintBox1    the picture and its crop frame  OnPaint, OnMouse...  PaintBox1Paint, PaintBox1MouseDown/Move/Up
//   Image2       the wallpaper                   WallpaperChanged     Wallpaper()
//   Button1      "Open"                          Button1Click         LoadPicture
//   Button2      "Make Wallpack"                 Button2Click         MakeWallpack
//   Button4      "Save"                          Button4Click         SaveWallpaper
//   CB1          "Keep proportions"              (toggled)            CB1Click
//   RG1          "Fitting"                       OnClick              RG1Click
//   RadioGroup1  "Dithering Method"              RadioGroup1Clicked   RadioGroup1Click
//   RadioGroup2  "ResampleFilter"                OnClick              RadioGroup2Click
//   Label1       "Wall Width:", for MaskEdit1
//   Label2       "Wall Height:", for MaskEdit2
//   MaskEdit1    the wallpaper's width, 1 to 96  OnChange             MaskEdit1Change
//   MaskEdit2    the wallpaper's height, 1 to 92 OnChange             MaskEdit2Change
//   GroupBox1    "Background": swatches P0 to P3 (grey 0, 128, 192, 255)
//   P[0..3]      a background grey               SwatchMouseUp        SwatchMouseUp (P[4..15]: another device's)
//   Image3       the logo                        Image3Click          (opens LogoUrl)
//   the form     "Korvana Wallpaper Converter"   the constructor      FormCreate

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/EditHistory.h"
#include "app/FileDialogs.h"
#include "app/PictureView.h"
#include "app/panels/AdjustPanel.h"
#include "app/panels/CropZoomPanel.h"
#include "app/panels/DevicePanel.h"
#include "app/panels/DeviceViewPanel.h"
#include "app/panels/FrameStepper.h"
#include "app/panels/PresetsPanel.h"
#include "app/panels/StatusLine.h"
#include "converter/Converter.h"
#include "converter/Wallpack.h"
#include "converter/WindowSettings.h"
#include "platform/Graphic.h"

class TGIFForm;
class TCompareForm;
class TCalibrateForm;
class QAction;
class QMenu;
class QMimeData;
class QSplitter;

// The maker's web page, opened by a click on the logo; a build setting (KORVANA_LOGO_URL), empty by default: the
// logo then opens nothing.
QUrl LogoUrl();

class TForm1 : public QMainWindow, public TConverterView {
  Q_DECLARE_TR_FUNCTIONS(TForm1)

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The menu bar's menus, in their order on the bar. Every command of the window is an action of one of them,
  // with its shortcut (the keys work with the menus closed); a part of the window that brings commands of its own
  // adds its actions to its menu: Menu(mnEdit)->addAction(...). Each action has an object name ("OpenAction").
  enum TMenuName { mnFile, mnEdit, mnView, mnWallpack, mnHelp };
  QMenu* Menu(TMenuName name) const { return menus_[name]; }
  // Below the menu bar: the design's controls and the panels at their places, in this widget's coordinates (the
  // design's client area). Controls added to the window go here, not on the window itself.
  QWidget* Central;

  // Seams: the file dialogs and the web page opener (QDesktopServices::openUrl by default).
  void SetDialogRunner(std::unique_ptr<TFileDialogRunner> runner) { dialogs_.Inner = std::move(runner); }
  std::function<void(const QUrl&)> OpenUrl;
  // The address a click on the logo opens (LogoUrl() at first); empty: none, and the logo looks like no link.
  void SetLogoAddress(const QUrl& address);
  const QUrl& LogoAddress() const { return logoAddress_; }
  // Called with the help and About dialogs before they show (tests hook in here).
  std::function<void(QDialog&)> OnTextDialog;
  // Asks for the largest picture the window reads, in millions of pixels (the default: a QInputDialog); nothing
  // when the user cancelled.
  std::function<std::optional<int>(int millions, int most)> AskPictureLimit;
  // "Largest picture...": AskPictureLimit, then the limit of the pictures read from now on (remembered).
  void PictureLimitClick();
  void HelpClick();
  void AboutClick();
  // Called with each wallpack dialog after it is created and before MakeWallpack fills it (tests hook in here).
  std::function<void(TGIFForm&)> OnWallpackDialog;
  // A picture file this large (bytes), or anything but a regular file, is read on a thread of its own while the
  // window answers; once the read has taken LoadQuietMilliseconds a progress box offers Cancel, which keeps the
  // picture shown and drops the read when it ends.
  std::int64_t BackgroundReadBytes = std::int64_t(4) << 20;
  int LoadQuietMilliseconds = 400;
  // Called with the progress box of a background read when it shows (tests press its Cancel).
  std::function<void(QProgressDialog&)> OnLoadProgress;

  TConverter& Converter() { return *converter_; }

  // Remembered settings. Without UseSettings the window remembers nothing (tests). UseSettings reads the store and
  // shows what it holds (an empty store changes nothing: the design's window); SaveSettings, run when the window
  // closes, writes every setting, the dialogs' folders, the recent files and the window's place.
  void UseSettings(std::unique_ptr<TSettingsStore> store);
  void SaveSettings();
  TWindowSettings CurrentSettings() const;
  // Sets every control as the settings say, through the controls' own handlers (so a picture shown renders again).
  void ApplySettings(const TWindowSettings& settings);
  // "Defaults": the design's settings; folders, recent files and the user's presets stay.
  void ResetToDefaults();
  // A preset chosen in "Presets": every setting of the schema as it says, through the controls.
  void ApplyPreset(const TRenderSettings& preset);

  // Opens a file as "Open" does (warnings cleared, recent files and title updated).
  void OpenFile(const std::string& fileName);
  // ReadPicture on another thread (see BackgroundReadBytes); nothing when the user cancelled.
  std::optional<TConverter::TPictureRead> ReadInBackground(const std::string& fileName);
  // "Make Wallpack" with the files already chosen (a drop).
  void MakeWallpackFrom(const std::vector<std::string>& fileNames);
  // The wallpack editor on the frames of a file, without pictures converted first: a pack GIF's frames as fixed
  // wallpapers, or a project's frames. "Save" there writes the frames as the editor holds them; "Cancel" writes
  // nothing. Afterwards the window shows again the picture, settings and warnings it showed. A file that cannot be
  // read raises, naming it, and no editor opens.
  enum TWallpackSource { wsPack, wsProject };
  void EditWallpack(const std::string& fileName, TWallpackSource source);
  // The menu's commands: the file asked for with the editor's own open dialog, then EditWallpack.
  void EditWallpackClick(TWallpackSource source);
  // Ctrl+S: to the file last saved, else as Ctrl+Shift+S (and "Save"): asking for a name.
  void SaveAgain();
  // Ctrl+V: a picture file named on the clipboard opens; picture data opens as "Pasted picture" (through a PNG
  // file of the window's own, so that a new transparency ground can read it again).
  void PasteClipboard();
  // The picture files of a drop or a paste, in order: local files only.
  static std::vector<std::string> LocalFiles(const QMimeData& data);

  // While the wallpack editor is open (editor not null): Open, Make Wallpack, the recent files, paste and drops are
  // off, and each render of the picture shown goes to the editor. With nullptr they are on again, and the frame
  // stepper shows the picture's frames as before.
  void SetWallpackEditor(TGIFForm* editor);
  // Shows a frame of the wallpack editor: its settings in the controls, its picture (its frame of an animation),
  // its crop frame where the frame holds it, the wallpaper. A fixed frame (whose picture is not at hand) shows its
  // wallpaper alone, the status saying that its settings cannot change, and the controls of settings are off until
  // another frame is shown or the editor closes.
  void ShowWallpackFrame(const TWallpackFrame& frame);
  // No frame chosen in the editor: no picture, no wallpaper, the status saying where frames are chosen.
  void ShowNoWallpackFrame();
  // The picture's area on the screen: the paint box and, while it is open, the picture view.
  QRect PictureArea() const;

  // Which frame of the picture's file is shown, and how many it has (1 for any picture but an animated GIF);
  // "<", ">" of the frame stepper and Ctrl+Page Up, Ctrl+Page Down show another frame of it, composited as a viewer
  // shows it.
  int ShownFrame() const { return Stepper->Shown(); }
  int FrameCount() const { return Stepper->Count(); }
  // Shows frame shown + step of the picture's file, held within its frames.
  void StepFrame(int step);

  // Handlers.
  void Button1Click();
  void Button2Click();
  void Button4Click();
  void Image3Click();
  void SwatchMouseUp(int swatch);
  void TurnClick();
  void MirrorClick();

  // TConverterView.
  std::string WidthText() const override { return MaskEdit1->Text(); }
  std::string HeightText() const override { return MaskEdit2->Text(); }
  void SetWidthText(const std::string& text) override;
  void SetHeightText(const std::string& text) override;
  bool KeepProportions() const override { return CB1->isChecked(); }
  int FittingIndex() const override { return RG1->ItemIndex(); }
  int FilterIndex() const override { return RadioGroup2->ItemIndex(); }
  int PaintBoxWidth() const override { return PaintBox1->width(); }
  int PaintBoxHeight() const override { return PaintBox1->height(); }
  void RepaintPaintBox() override;
  void SetFittingEnabled(bool enabled) override { RG1->setEnabled(enabled); }
  void SetFilterGroupEnabled(bool enabled) override { RadioGroup2->setEnabled(enabled); }
  void SetWallpaperControlSize(int width, int height) override { Image2->resize(width, height); }
  void SetWallpaperVisible(bool visible) override { Image2->setVisible(visible); }
  void WallpaperChanged() override;
  // Shown in WarningLabel, never in a box: the picture is there, only damaged.
  void LoadWarnings(const std::string& fileName, const std::vector<std::string>& warnings) override;

  // The controls, named as in the design.
  TPaintBox* PaintBox1;
  TImage* Image2;
  QPushButton* Button1;
  QPushButton* Button2;
  // "Make Wallpack"'s context menu (a right click, or the menu key): "Edit a wallpack..." (Ctrl+Shift+W) and "Open
  // a wallpack project..." (Ctrl+Shift+P). The keys work with the menu closed; both are off while the editor is open.
  QMenu* WallpackMenu;
  QAction* EditPackAction;
  QAction* OpenProjectAction;
  // The "Open" button's right-click menu: how pictures are read (TWindowSettings::Reading).
  QAction* AutoOrientAction;
  QAction* ColourManagementAction;
  QPushButton* Button4;
  // Beside the picture: "Turn" (a quarter clockwise, Ctrl+R) and "Mirror" (left to right, Ctrl+M) the picture as
  // it is shown; the converter's Rotate and Mirror (TRenderSettings), remembered with the settings.
  QToolButton* TurnButton;
  QToolButton* MirrorButton;
  QCheckBox* CB1;
  TRadioGroup* RG1;
  TRadioGroup* RadioGroup1;
  TRadioGroup* RadioGroup2;
  QLabel* Label1;
  QLabel* Label2;
  TMaskEdit* MaskEdit1;
  TMaskEdit* MaskEdit2;
  QGroupBox* GroupBox1;
  // The swatches of the device's greys: P[0..3] the design's, more for another device (up to 16, in the room the
  // four take); those past the device's greys are hidden.
  TPanel* P[MaxDeviceGreys];
  TImage* Image3;
  // Undo and redo of the window's edits (its UndoAction and RedoAction, for the menu). Each picture shown starts a
  // history; while the wallpack editor is open the window's history is set aside and each frame chosen starts one.
  TEditHistory* History;
  // The panels beside the design's controls (app/panels/), each built on the window.
  TAdjustPanel* Adjust;
  TDeviceViewPanel* DeviceView;
  TDevicePanel* DevicePanel;
  TFrameStepper* Stepper;
  TPresetsPanel* Presets;
  TStatusLine* Status;
  // The window grows (from its first size, the design's, which is also its least): the room it gains goes to the
  // splitter right of "Adjust" (ViewSplitter), which holds the large picture view (PicturePane, closed at the first
  // size) and "Device view"; "Presets" keeps to the right edge and the status line to the foot. The splitter's
  // share is remembered (TWindowSettings::Splitter).
  QSplitter* ViewSplitter;
  TPicturePane* PicturePane;
  TPictureView* PictureView;
  // "Crop zoom" in the "Presets" box: the converter's CropZoom (the wheel over the frame in the picture view too).
  TCropZoomPanel* CropZoom;
  // The dithering method the controls show: the design's group, or "More methods" of Adjust.
  TDitherMode DitherModeFromControls() const { return Adjust->DitherMode(); }
  // "Compare..." on the status line: renders the comparison sheet and shows it; a click there chooses the filter
  // and method.
  void CompareClick();
  // Chooses a filter (-1: keep) and a dithering method as the controls would.
  void ChooseFilterAndMethod(int filter, TDitherMode mode);
  // Called with each comparison sheet before it is shown (tests hook in here).
  std::function<void(TCompareForm&)> OnCompareDialog;
  // "Calibrate..." of the device box: the calibration dialog for the current device. Its "Save pack..." writes
  // the calibration pack, its "Save profile..." the profile, which then becomes the device as "Device..." would
  // read it (and is remembered as its file). Both save dialogs propose a name in the folder pictures were last
  // opened from until they have a folder of their own.
  void CalibrateClick();
  // Called with each calibration dialog before it is shown (tests hook in here).
  std::function<void(TCalibrateForm&)> OnCalibrateDialog;

  // A notice over the foot of the paint box, hidden until a load warns: the first file's warning, how many other
  // files warned; all of them in its tool tip. Cleared when the next "Open" or "Make Wallpack" starts loading.
  QLabel* WarningLabel;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The constructor's phases, in order.
  void CreateDesignControls();
  void CreatePanels();
  void ConnectDesignControls();
  void CreateShortcuts();
  // The design's controls and the panels moved from the window onto Central, keeping their places and Tab order.
  void PlaceOnCentral();
  // The menu bar's menus with the commands that live elsewhere (the buttons' menus, the panels' actions).
  void CreateMenus();
  // Adds a panel to those the window refreshes and whose settings it reads and shows.
  template <class TPanelClass>
  TPanelClass* AddPanel(TPanelClass* panel) {
    panels_.push_back(panel);
    return panel;
  }

  void ClearWarnings();
  // The splitter, "Presets" and the foot row placed for the window's size (see ViewSplitter).
  void LayOutGrowth();
  // The widgets of the status line's row and where LayOutGrowth put them last, footShift_ below the design's row.
  std::vector<std::pair<QWidget*, QRect>> footRow_;
  QSize footShift_{0, 0};
  // "Device...": a device file read through the open dialog; "Design's device". ApplyDevice makes the wallpaper
  // for device (read from file, "" for the design's) and shows its swatches and size masks.
  void ChooseDeviceFile();
  void UseDeviceFile(const std::string& file);
  void ApplyDevice(const TDeviceProfile& device, const std::string& file);
  // A save dialog's one file, asked in the picture folder until the dialog has a folder of its own; nothing when
  // the user cancelled.
  std::optional<std::string> AskSaveInPictureFolder(const TFileDialogSettings& dialog);
  void ShowSwatches();
  // WarningLabel as warningLines_ say: hidden when they are empty.
  void ShowWarnings();
  void ShowStatus();
  void ShowTitle();
  void FillRecentMenu();
  // Arrow keys in the paint box: the crop frame by one source pixel, ten with Shift.
  bool PaintBoxKey(QKeyEvent& event);
  // The stepper shown (with its room taken from the status line) for a picture of several frames.
  void ShowFrameStepper();
  // The state the history keeps, and putting one back through the controls.
  TWindowEdit ReadEdit() const;
  void ApplyEdit(const TWindowEdit& edit);
  // The controls that change a render's settings on or off (off while a fixed frame is shown); fixedName_ names that
  // frame for the title, empty while none is shown.
  void SetSettingsEnabled(bool enabled);
  std::vector<QWidget*> settingsTurnedOff_;
  QString fixedName_;
  // The wallpack editor open, or null; the stepper's state it found, given back when it closes.
  TGIFForm* wallpackEditor_ = nullptr;
  int shownFrameBefore_ = 0;
  int frameCountBefore_ = 1;
  // Set while the window loads a frame or another frame of the picture: the renders on the way are not the
  // frame's.
  bool loadingFrame_ = false;
  std::unique_ptr<TSettingsStore> store_;
  std::vector<std::string> recentFiles_;
  std::string lastSaved_;
  // Holds the PNG files of pasted pictures while the window lives.
  std::unique_ptr<QTemporaryDir> pasteDir_;
  int pastes_ = 0;
  // Adjust's tone to the converter, which renders again.
  void ToneChanged();
  // A click in "Dithering Method": "More methods" back to "Design's choice", then the design's handler.
  void RadioGroup1Clicked();
  // Adjust's dithering to the converter, which renders again when the method or options differ from its own; the
  // design's group shows no choice while one of the further methods is in use.
  void DitherChanged();
  QStringList warningLines_;
  std::vector<TWindowPanel*> panels_;

  std::unique_ptr<TConverter> converter_;
  TRememberingDialogs dialogs_;
  std::unique_ptr<TGraphic> logo_;
  QMenu* menus_[mnHelp + 1] = {};
  QUrl logoAddress_;
};

// The window font: the closest sans-serif to "MS Sans Serif" at its 11-pixel height.
QFont WindowFont();
