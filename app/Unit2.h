// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TGIFForm: the "WallPack" dialog. MakeWallpack fills its scroll box with one thumbnail per wallpaper, shows it and
// asks for the file name through the window's GIF save dialog. It is also the wallpack's editor: a click on a
// thumbnail chooses that frame, and the main window, which stays usable while the dialog is open, shows its picture
// with its settings; what is changed there becomes the frame. Frames can be added, removed, moved and replaced, a
// pack or a project opened, a project saved. A thumbnail dragged along the strip moves its frame to where it is
// dropped. Without an edit "Save" writes the wallpack as made.
//
// The design's names (control, caption, the dialog's handler, the converter's routine that drives it):
//   the form    "WallPack"                           ShowModal        MakeWallpack, EditWallpack
//   SB          the scroll box of thumbnails         AddThumbnail     MakeWallpack (one per wallpaper)
//   Button2     "Save"                               accept           AskSaveFileName, then the pack is written
//   Button1     "Cancel"                             reject           (nothing written)
// The rest (Hint, the frame commands, ZoomCombo, the project buttons, the strip's delay menu, Progress) came after
// the design.

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QProgressDialog>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/FileDialogs.h"
#include "converter/Converter.h"
#include "converter/WallpackEditor.h"

class TForm1;

// Where a dialog with frame geometry dialog goes to leave window clear: just below window, else just right of it
// (keeping its own left, or top), when that lies within screen. Nothing when it covers none of window or fits
// nowhere.
std::optional<QPoint> PlaceClearOf(const QRect& dialog, const QRect& window, const QRect& screen);
// Where the editor (a frame of size dialog) opens, all rectangles in screen pixels: clear of window, beside it
// nearest its picture area picture (below, right of, above, then left of the window); where the screen has no such
// room, clear of picture over the rest of the window (right of it, below, left of, above); else the corner of screen
// that covers least of picture. Always within screen where dialog fits on it.
QPoint PlaceBesidePicture(QSize dialog, const QRect& picture, const QRect& window, const QRect& screen);

class TGIFForm : public QDialog, public TWallpackView {
  Q_DECLARE_TR_FUNCTIONS(TGIFForm)

 public:
  TGIFForm(QWidget* owner, TFileDialogRunner& dialogs);

  // The main window whose converter made the frames and shows the chosen one; without it frames can be arranged
  // but not edited.
  void SetWindow(TForm1* window) { window_ = window; }

  // TWallpackView.
  void AddThumbnail(const TBitmap& bitmap, int left, int top, int height) override;
  void WallpaperMade(const std::string& fileName, int frame) override;
  // Runs until "Save" or "Cancel" with the main window usable (the dialog is not modal); true for "Save". Before it
  // returns, the main window's controls show again the settings they had when the dialog opened.
  bool ShowModal() override;
  std::optional<std::string> AskSaveFileName() override;
  bool SaveEditedPack(const std::string& fileName) override;
  // Names the file in a box that offers "Skip", "Skip all" (every further file that cannot be read, until the
  // files asked for are done) and "Stop".
  bool SkipBadFile(const std::string& fileName, const std::string& message) override;
  // Once the files have taken QuietMilliseconds, shows Progress and lets the window paint and answer between files;
  // its "Cancel" stops the wallpack. A quick wallpack runs without either.
  bool WallpackProgress(std::size_t done, std::size_t total) override;
  // Whether the user chose "Stop" for a file that could not be read (the box named it: no second box is due).
  bool StoppedOnBadFile() const { return stopped_; }

  // The main window rendered the picture it shows (not a drag's quick preview): with a frame chosen, that render
  // becomes the frame.
  void WindowRendered();

  // The commands, as the buttons and keys run them.
  void AddPictures(const std::vector<std::string>& files, bool everyFrame);
  void SelectFrame(std::optional<std::size_t> index);
  void RemoveSelected();
  void MoveSelected(int step);
  // Moves frame from so that it ends at index to, as a drop does; the chosen frame stays chosen wherever it goes.
  void MoveFrame(std::size_t from, std::size_t to);
  void ReplaceSelected(const std::string& file);
  // The chosen frame's delay (nothing: none), an edit to undo; nothing happens without a chosen frame.
  void SetSelectedDelay(std::optional<int> delay);
  void OpenPack(const std::string& file);
  void OpenProject(const std::string& file);
  void SaveProject(const std::string& file);

  const TWallpackEditor& Editor() const { return editor_; }

  // "Save" asks for the pack's name first and stays open when none is given. "Cancel", Escape, closing the dialog
  // or the main window with frames edited and not saved ask through the question box: "Save", "Cancel" (the
  // dialog stays open, as when the box is closed) or "Discard".
  void accept() override;
  void reject() override;
  // Undo and redo of the frames' edits (TWallpackEditor::Undo), Ctrl+Z and Ctrl+Shift+Z or Ctrl+Y in the dialog;
  // the chosen frame is shown again in the main window.
  QAction* UndoFrameAction;
  QAction* RedoFrameAction;
  void UndoEdit();
  void RedoEdit();

  // "Converting pictures...", modal over the main window while the files are read; hidden until needed.
  QProgressDialog* Progress;
  int QuietMilliseconds = 800;

  QScrollArea* SB;
  QPushButton* Button2;  // "Save"
  QPushButton* Button1;  // "Cancel"
  // The thumbnails in frame order, and the file name under each; they belong to SB's content and go with it.
  QList<TImage*> Thumbnails;
  QList<QLabel*> Names;
  // What a click on a thumbnail does, or the frame chosen and where it is edited.
  QLabel* Hint;
  QPushButton* AddButton;        // "Add..."
  QPushButton* AddFramesButton;  // "Add all frames...": every frame of an animated GIF
  QPushButton* ReplaceButton;    // "Replace..."
  QPushButton* RemoveButton;     // "Remove" (Delete)
  QPushButton* LeftButton;       // "<" (Ctrl+Left)
  QPushButton* RightButton;      // ">" (Ctrl+Right)
  QComboBox* ZoomCombo;          // 1x to 4x, whole device pixels per wallpaper pixel
  QPushButton* OpenPackButton;
  QPushButton* OpenProjectButton;
  QPushButton* SaveProjectButton;
  // While a thumbnail is dragged: a thin bar in the gap where its frame will land.
  QWidget* DropMark;
  // The strip's context menu (a right click chooses the frame under it): the chosen frame's delay, asked through
  // AskDelay, and none.
  QAction* DelayAction;    // "Delay..."
  QAction* NoDelayAction;  // "No delay"
  // Asks for a delay in hundredths of a second (0 to MaxFrameDelay), starting at current; nothing when cancelled.
  // An input box by default; tests answer it themselves.
  std::function<std::optional<int>(int current)> AskDelay;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Escape while a thumbnail is dragged ends the drag without a move (and leaves the dialog open).
  void keyPressEvent(QKeyEvent* event) override;
  // The thumbnails' mouse: a press and release closer together than QApplication::startDragDistance() is the
  // thumbnail's click; a move past it drags the frame, and the release drops it.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The constructor's phases, in order.
  void CreateDesignControls();
  void CreateEditorControls();
  void ConnectCommands();
  void CreateShortcuts();
  void CreateProgress(QWidget* owner);
  // Lays out every thumbnail again from the editor's frames, at the zoom chosen.
  void ShowFrames();
  // One frame's picture, name and place; the strip grows to hold it.
  void PlaceFrame(int index);
  void ShowSelection();
  // The chosen frame's picture and settings to the main window, when it has a picture to read; the window's render
  // becomes the frame unless the frame is put back as it was (undo, redo: takeRender false).
  void EditSelected(bool takeRender = true);
  // An edit through the editor that may raise for a file: the box names it.
  void Edit(const std::function<void()>& edit);
  std::optional<std::string> AskOne(const TFileDialogSettings& dialog);
  // The gap between frames nearest to a point of the strip: 0 before the first frame ... Count() after the last.
  std::size_t GapAt(QPoint at) const;
  void EndDrag();

  QElapsedTimer progressClock_;
  QWidget* strip_;  // SB's content: grows to hold every thumbnail
  QWidget* mark_;   // the frame around the chosen thumbnail
  TFileDialogRunner& dialogs_;
  TForm1* window_ = nullptr;
  TWallpackEditor editor_;
  // The chosen frame is what the main window shows (its renders become the frame).
  bool tied_ = false;
  // The dialog has been placed off the main window's picture once (as it opened, else for the first frame edited
  // there); the user's placing wins after.
  bool steppedAside_ = false;
  bool stopped_ = false;
  bool skipAll_ = false;
  // The name "Save" asked for, given to the converter's AskSaveFileName.
  std::optional<std::string> saveName_;
  // A thumbnail's drag: pressed (not yet past the start distance), moving, or ended by Escape before the release.
  enum TDragState { dsNone, dsPressed, dsMoving, dsCancelled };
  TDragState drag_ = dsNone;
  std::size_t dragFrom_ = 0;
  QPoint pressedAt_;  // in strip pixels
};

// The editor's file dialogs.
const TFileDialogSettings& OpenWallpackDialog();
const TFileDialogSettings& OpenProjectDialog();
const TFileDialogSettings& SaveProjectDialog();
