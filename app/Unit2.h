#pragma once
// TGIFForm: the "WallPack" dialog. MakeWallpack fills its scroll box with one thumbnail per wallpaper, shows it
// modally and asks for the file name through the window's GIF save dialog.

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <optional>
#include <string>

#include "app/Controls.h"
#include "app/FileDialogs.h"
#include "converter/Converter.h"

class TGIFForm : public QDialog, public TWallpackView {
 public:
  TGIFForm(QWidget* owner, TFileDialogRunner& dialogs);

  // TWallpackView.
  void AddThumbnail(const TBitmap& bitmap, int left, int top, int height) override;
  bool ShowModal() override;
  std::optional<std::string> AskSaveFileName() override;
  // Once the files have taken QuietMilliseconds, shows Progress and lets the window paint and answer between files;
  // its "Cancel" stops the wallpack. A quick wallpack runs without either.
  bool WallpackProgress(std::size_t done, std::size_t total) override;

  // "Converting pictures...", modal over the main window while the files are read; hidden until needed.
  QProgressDialog* Progress;
  int QuietMilliseconds = 800;

  QScrollArea* SB;
  QPushButton* Button2;  // "Save"
  QPushButton* Button1;  // "Cancel"
  // The thumbnails in file order; they belong to SB's content and go with it.
  QList<TImage*> Thumbnails;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QElapsedTimer progressClock_;
  QWidget* strip_;  // SB's content: grows to hold every thumbnail
  TFileDialogRunner& dialogs_;
};
