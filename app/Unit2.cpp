// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Unit2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "app/Accessibility.h"
#include "app/Application.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "converter/Device.h"
#include "converter/DevicePreview.h"
#include "converter/FrameTiming.h"
#include "platform/Errors.h"
#include "platform/ScopeExit.h"

namespace {

// The design's client area is 440 x 148: the scroll box on top, "Save" and "Cancel" 28 pixels above the foot. The
// editor adds a line for the file names under the thumbnails, a hint and a row of its commands above the design's
// buttons, which keep their distance to the right and bottom edges.
constexpr int kClientWidth = 440;
constexpr int kDesignHeight = 148;
constexpr int kNameHeight = 16;
constexpr int kEditorHeight = 58;  // the hint and the row of commands
constexpr int kClientHeight = kDesignHeight + kNameHeight + kEditorHeight + 4;
// The platform's image control is 105 x 105 until told otherwise; thumbnails set only their height.
constexpr int kImageDefaultWidth = 105;
// A thumbnail's place: the widest wallpaper and a gap apart at 1x (98 pixels), as the design's wallpack lays them;
// the strip is as tall as the highest one.
const int kPitch = DesignDevice.ThumbnailPitch();
const int kThumbnailHeight = DesignDevice.MaxHeight;

const char* const kHintIdle = QT_TRANSLATE_NOOP("TGIFForm", "Click a frame to edit it in the main window");

QString ShortName(const TWallpackFrame& frame) {
  if (frame.Source.empty()) return TGIFForm::tr("(from the pack)");
  QString name = QFileInfo(QFile::decodeName(frame.Source.c_str())).fileName();
  if (frame.SourceFrame > 0) name += QStringLiteral(" #%1").arg(frame.SourceFrame + 1);
  return name;
}

QPushButton* CommandButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tip);
  button->setAutoDefault(false);
  return button;
}

// The editor's rows of commands, each button with its designed width: above "Save" and "Cancel", and left of them.
using TCommandRow = std::vector<std::pair<QPushButton*, int>>;
TCommandRow FrameCommands(const TGIFForm& f) {
  return {{f.AddButton, 56},    {f.AddFramesButton, 92}, {f.ReplaceButton, 66},
          {f.RemoveButton, 60}, {f.LeftButton, 28},      {f.RightButton, 28}};
}
TCommandRow PackCommands(const TGIFForm& f) {
  return {{f.OpenPackButton, 80}, {f.OpenProjectButton, 88}, {f.SaveProjectButton, 88}};
}

// A button as wide as designed, or as its caption (a translation's) needs where that is more.
int CommandWidth(const QPushButton* button, int designed) {
  // The room the style keeps around a caption, as its size hint counts it.
  const QStyle* style = button->style();
  const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  return std::max(designed, button->fontMetrics().horizontalAdvance(button->text()) + margins);
}

// The row's width, its buttons 4 pixels apart.
int RowWidth(const TCommandRow& row) {
  int width = -4;
  for (const auto& [button, designed] : row) width += CommandWidth(button, designed) + 4;
  return width;
}

// Places the row's buttons from left, 4 pixels apart.
void LayRow(const TCommandRow& row, int left, int top) {
  for (const auto& [button, designed] : row) {
    const int width = CommandWidth(button, designed);
    button->setGeometry(left, top, width, 25);
    left += width + 4;
  }
}

}  // namespace

const TFileDialogSettings& OpenWallpackDialog() {
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdOpen, "OpenWallpackDialog", "GIF files (*.gif)|*.gif|*.*|*.*", false, "", "", ""};
  return dialogSettings;
}

const TFileDialogSettings& OpenProjectDialog() {
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdOpen, "OpenProjectDialog", "Wallpack projects (*.json)|*.json|*.*|*.*", false, "", "", ""};
  return dialogSettings;
}

const TFileDialogSettings& SaveProjectDialog() {
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdSave, "SaveProjectDialog", "Wallpack projects (*.json)|*.json", false, "json", "", ""};
  return dialogSettings;
}

TGIFForm::TGIFForm(QWidget* owner, TFileDialogRunner& dialogs) : QDialog(owner), dialogs_(dialogs) {
  setObjectName(QStringLiteral("GIFForm"));
  setWindowTitle(tr("WallPack"));
  setFont(WindowFont());
  move(271, 154);
  resize(kClientWidth, kClientHeight);
  setAcceptDrops(true);

  // The controls first, in the order Tab visits them; resizeEvent places them.
  CreateDesignControls();
  CreateEditorControls();
  ConnectCommands();
  CreateShortcuts();
  CreateProgress(owner);
  // Captions longer than the design's (a translation's) widen the dialog, so that both rows of commands fit.
  resize(std::max({kClientWidth, 8 + RowWidth(FrameCommands(*this)) + 2 + 80,
                   8 + RowWidth(PackCommands(*this)) + 8 + (kClientWidth - 280)}),
         kClientHeight);

  Button1->setDefault(false);
  Button2->setAutoDefault(false);
  Button1->setAutoDefault(false);
  ShowSelection();
  DescribeForAccess(*this);
}

// The design's scroll box (with the strip of thumbnails it scrolls and the marks drawn on the strip), "Save" and
// "Cancel".
void TGIFForm::CreateDesignControls() {
  SB = new QScrollArea(this);
  SB->setObjectName(QStringLiteral("SB"));
  SB->setWidgetResizable(false);
  strip_ = new QWidget;
  strip_->resize(0, 0);
  SB->setWidget(strip_);
  mark_ = new QWidget(strip_);
  mark_->setObjectName(QStringLiteral("SelectionMark"));
  mark_->setAutoFillBackground(true);
  mark_->setBackgroundRole(QPalette::Highlight);
  mark_->hide();
  DropMark = new QWidget(strip_);
  DropMark->setObjectName(QStringLiteral("DropMark"));
  DropMark->setAutoFillBackground(true);
  DropMark->setBackgroundRole(QPalette::Highlight);
  DropMark->hide();

  Button2 = new QPushButton(tr("Save"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  Button1 = new QPushButton(tr("Cancel"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

// The editor's hint, its frame commands, the zoom and the pack and project commands.
void TGIFForm::CreateEditorControls() {
  Hint = new QLabel(TGIFForm::tr(kHintIdle), this);
  Hint->setObjectName(QStringLiteral("Hint"));
  AddButton = CommandButton(this, "AddButton", tr("Add..."), tr("Add pictures (or drop them here)"));
  AddFramesButton =
      CommandButton(this, "AddFramesButton", tr("Add all frames..."), tr("Add every frame of animated GIFs"));
  ReplaceButton = CommandButton(this, "ReplaceButton", tr("Replace..."), tr("Another picture for the chosen frame"));
  RemoveButton = CommandButton(this, "RemoveButton", tr("Remove"), tr("Remove the chosen frame (Delete)"));
  LeftButton = CommandButton(this, "LeftButton", tr("<"), tr("Move the chosen frame left (Ctrl+Left)"));
  RightButton = CommandButton(this, "RightButton", tr(">"), tr("Move the chosen frame right (Ctrl+Right)"));
  ZoomCombo = new QComboBox(this);
  ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
  ZoomCombo->addItems({tr("1x"), tr("2x"), tr("3x"), tr("4x")});
  ZoomCombo->setToolTip(tr("Thumbnails as the device shows them, enlarged"));
  OpenPackButton =
      CommandButton(this, "OpenPackButton", tr("Open pack..."), tr("The frames of a wallpack GIF, in place of these"));
  OpenProjectButton = CommandButton(this, "OpenProjectButton", tr("Open project..."),
                                    tr("A saved project, rendered again from its pictures"));
  SaveProjectButton = CommandButton(this, "SaveProjectButton", tr("Save project..."),
                                    tr("The pictures, settings and crop frames of these frames"));
  DelayAction = new QAction(tr("Delay..."), strip_);
  DelayAction->setObjectName(QStringLiteral("DelayAction"));
  NoDelayAction = new QAction(tr("No delay"), strip_);
  NoDelayAction->setObjectName(QStringLiteral("NoDelayAction"));
  strip_->addActions({DelayAction, NoDelayAction});
  strip_->setContextMenuPolicy(Qt::ActionsContextMenu);
  AskDelay = [this](int current) -> std::optional<int> {
    bool ok = false;
    const int delay = QInputDialog::getInt(this, tr("Delay"), tr("Hundredths of a second the frame stays:"), current, 0,
                                           MaxFrameDelay, 1, &ok);
    return ok ? std::optional<int>(delay) : std::nullopt;
  };
}

// The editor's buttons run their commands through Guarded; the zoom lays the thumbnails out again.
void TGIFForm::ConnectCommands() {
  const struct {
    QPushButton* Button;
    std::function<void()> Command;
  } commands[] = {
      {AddButton,
       [this] {
         const auto files = dialogs_.Execute(OpenPictureDialog1());
         if (files) AddPictures(*files, false);
       }},
      {AddFramesButton,
       [this] {
         const auto files = dialogs_.Execute(OpenPictureDialog1());
         if (files) AddPictures(*files, true);
       }},
      {ReplaceButton,
       [this] {
         if (!editor_.Selected()) return;
         if (const auto file = AskOne(OpenPictureDialog1())) ReplaceSelected(*file);
       }},
      {RemoveButton, [this] { RemoveSelected(); }},
      {LeftButton, [this] { MoveSelected(-1); }},
      {RightButton, [this] { MoveSelected(1); }},
      {OpenPackButton,
       [this] {
         if (const auto file = AskOne(OpenWallpackDialog())) OpenPack(*file);
       }},
      {OpenProjectButton,
       [this] {
         if (const auto file = AskOne(OpenProjectDialog())) OpenProject(*file);
       }},
      {SaveProjectButton,
       [this] {
         if (const auto file = AskOne(SaveProjectDialog())) SaveProject(*file);
       }},
  };
  for (const auto& entry : commands)
    connect(entry.Button, &QPushButton::clicked, this, [command = entry.Command] { Guarded(command); });
  connect(DelayAction, &QAction::triggered, this, [this] {
    Guarded([this] {
      if (!editor_.Selected()) return;
      if (const auto delay = AskDelay(editor_.Pack().Frame(*editor_.Selected()).Delay.value_or(0)))
        SetSelectedDelay(*delay);
    });
  });
  connect(NoDelayAction, &QAction::triggered, this, [this] { Guarded([this] { SetSelectedDelay(std::nullopt); }); });
  connect(ZoomCombo, &QComboBox::currentIndexChanged, this, [this] {
    ShowFrames();
    // Taller thumbnails: the dialog grows to show them whole, below a scroll bar.
    const int need = strip_->height() + SB->horizontalScrollBar()->sizeHint().height() + 2 * SB->frameWidth() +
                     (height() - SB->height());
    if (height() < need) resize(width(), need);
  });
}

void TGIFForm::CreateShortcuts() {
  // The dialog's keys: Delete and Ctrl+arrows edit the chosen frame, the arrows choose another.
  const struct {
    QKeySequence Keys;
    std::function<void()> Command;
  } shortcuts[] = {
      {QKeySequence(Qt::Key_Delete), [this] { RemoveSelected(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { MoveSelected(-1); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { MoveSelected(1); }},
      {QKeySequence(Qt::Key_Left),
       [this] {
         const std::size_t at = editor_.Selected().value_or(1);
         if (editor_.Pack().Count() > 0) SelectFrame(at > 0 ? at - 1 : 0);
       }},
      {QKeySequence(Qt::Key_Right),
       [this] {
         const std::size_t count = editor_.Pack().Count();
         if (count > 0) SelectFrame(editor_.Selected() ? std::min(*editor_.Selected() + 1, count - 1) : 0);
       }},
  };
  for (const auto& entry : shortcuts) {
    auto* shortcut = new QShortcut(entry.Keys, this);
    connect(shortcut, &QShortcut::activated, this, [command = entry.Command] { Guarded(command); });
  }
  UndoFrameAction = new QAction(tr("Undo"), this);
  UndoFrameAction->setObjectName(QStringLiteral("UndoFrameAction"));
  UndoFrameAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  RedoFrameAction = new QAction(tr("Redo"), this);
  RedoFrameAction->setObjectName(QStringLiteral("RedoFrameAction"));
  RedoFrameAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  addAction(UndoFrameAction);
  addAction(RedoFrameAction);
  connect(UndoFrameAction, &QAction::triggered, this, [this] { Guarded([this] { UndoEdit(); }); });
  connect(RedoFrameAction, &QAction::triggered, this, [this] { Guarded([this] { RedoEdit(); }); });
}

void TGIFForm::UndoEdit() {
  if (!editor_.Undo()) return;
  Edit([] {});
  EditSelected(false);
}

void TGIFForm::RedoEdit() {
  if (!editor_.Redo()) return;
  Edit([] {});
  EditSelected(false);
}

void TGIFForm::accept() {
  if (!saveName_) saveName_ = AskOne(SaveGIFDialog());
  if (saveName_) QDialog::accept();
}

void TGIFForm::reject() {
  if (editor_.Edited() && editor_.Pack().Count() > 0) {
    const int answer = AskUser(tr("The wallpack has edits that are not saved."), tr("Save them before closing?"),
                               {tr("Save"), tr("Cancel"), tr("Discard")});
    if (answer == 0) return accept();
    if (answer != 2) return;
  }
  QDialog::reject();
}

// "Converting pictures...", over the main window (owner) and freed with the dialog.
void TGIFForm::CreateProgress(QWidget* owner) {
  Progress = new QProgressDialog(tr("Converting pictures..."), tr("Cancel"), 0, 1, owner);
  Progress->setObjectName(QStringLiteral("WallpackProgress"));
  Progress->setWindowTitle(tr("WallPack"));
  Progress->setWindowModality(Qt::WindowModal);
  Progress->setMinimumDuration(0);
  Progress->setAutoReset(false);
  Progress->setAutoClose(false);
  Progress->reset();
  connect(this, &QObject::destroyed, Progress, &QObject::deleteLater);
}

void TGIFForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // SB is aligned to the top (full width); the buttons keep their distance to the right and bottom edges of the
  // designed client area, the editor's rows stand above them.
  const int w = width(), h = height();
  SB->setGeometry(0, 0, w, h - (kDesignHeight - 116) - kEditorHeight);
  Button2->setGeometry(w - (kClientWidth - 280), h - (kDesignHeight - 120), 75, 25);
  Button1->setGeometry(w - (kClientWidth - 360), h - (kDesignHeight - 120), 75, 25);
  const int hintTop = h - (kDesignHeight - 116) - kEditorHeight + 4;
  Hint->setGeometry(8, hintTop, w - 16, 16);
  const int row = hintTop + 20;
  LayRow(FrameCommands(*this), 8, row);
  ZoomCombo->setGeometry(w - 80, row + 1, 72, 23);
  const int foot = h - (kDesignHeight - 120);
  LayRow(PackCommands(*this), 8, foot);
}

// Only puts the picture on the strip. Its click, drag and name come from WallpaperMade, which
// takes the last thumbnail and so has to be called after this.
void TGIFForm::AddThumbnail(const TBitmap& bitmap, int left, int top, int height) {
  auto* image = new TImage(strip_);
  image->setGeometry(left, top, kImageDefaultWidth, height);
  image->SetPicture(ToQImage(bitmap));
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  image->show();
  Thumbnails.append(image);
  strip_->resize(std::max(strip_->width(), left + kImageDefaultWidth), std::max(strip_->height(), top + height));
}

void TGIFForm::WallpaperMade(const std::string& fileName, int frame) {
  // The converter shows the frame just made: it becomes the editor's frame as it is, with its name and a click.
  if (window_) editor_.Made(FrameFromConverter(window_->Converter(), *window_, fileName, frame));
  const int index = Thumbnails.size() - 1;
  if (index < 0 || static_cast<std::size_t>(index) >= editor_.Pack().Count()) return;
  TImage* image = Thumbnails.back();
  image->OnClick = [this, index] { Guarded([this, index] { SelectFrame(static_cast<std::size_t>(index)); }); };
  image->installEventFilter(this);
  auto* name = new QLabel(ShortName(editor_.Pack().Frame(static_cast<std::size_t>(index))), strip_);
  const QRect place = image->geometry();
  name->setGeometry(place.left(), 2 + kThumbnailHeight + 2, kPitch - 2, kNameHeight - 2);
  name->setToolTip(QFile::decodeName(fileName.c_str()));
  DescribeThumbnail(image, index, name->text());
  name->show();
  Names.append(name);
  strip_->resize(strip_->width(), std::max(strip_->height(), name->geometry().bottom() + 1));
}

void TGIFForm::ShowFrames() {
  // Must come before the lists are cleared, as it takes the drag cursor off the thumbnail at
  // dragFrom_.
  EndDrag();
  // Later: a thumbnail's own click or drop may be what laid the strip out again.
  for (QWidget* old : Thumbnails) {
    // The old pictures live on until control returns to the event loop, so they are hidden now to
    // keep them from showing among the new ones.
    old->hide();
    old->deleteLater();
  }
  qDeleteAll(Names);
  Thumbnails.clear();
  Names.clear();
  // PlaceFrame only ever enlarges the strip, so it has to start from nothing to become smaller
  // after a removal or a lower zoom.
  strip_->resize(0, 0);
  for (std::size_t i = 0; i < editor_.Pack().Count(); ++i) PlaceFrame(static_cast<int>(i));
  ShowSelection();
}

void TGIFForm::PlaceFrame(int index) {
  const TWallpackFrame& frame = editor_.Pack().Frame(static_cast<std::size_t>(index));
  const int zoom = ZoomCombo->currentIndex() + 1;
  // Whole device pixels per wallpaper pixel, as the main window's device view shows it.
  const qreal ratio = devicePixelRatioF();
  QImage picture =
      ToQImage(DevicePreview(frame.Wallpaper, std::max(1, static_cast<int>(std::lround(zoom * ratio))), false));
  picture.setDevicePixelRatio(ratio);
  const QSize size = picture.deviceIndependentSize().toSize();
  const int left = 2 + kPitch * zoom * index;
  auto* image = new TImage(strip_);
  image->setGeometry(left, 2, zoom == 1 ? kImageDefaultWidth : size.width(), size.height());
  image->SetPicture(std::move(picture));
  image->OnClick = [this, index] { Guarded([this, index] { SelectFrame(static_cast<std::size_t>(index)); }); };
  image->installEventFilter(this);
  image->show();
  Thumbnails.append(image);
  auto* name = new QLabel(ShortName(frame), strip_);
  name->setGeometry(left, 2 + kThumbnailHeight * zoom + 2, kPitch * zoom - 2, kNameHeight - 2);
  name->setToolTip(frame.Source.empty() ? tr("A frame of the pack opened") : QFile::decodeName(frame.Source.c_str()));
  DescribeThumbnail(image, index, frame.Source.empty() ? QString() : name->text());
  name->show();
  Names.append(name);
  strip_->resize(std::max(strip_->width(), left + kPitch * zoom),
                 std::max(strip_->height(), name->geometry().bottom() + 1));
}

void TGIFForm::ShowSelection() {
  const std::optional<std::size_t> chosen = editor_.Selected();
  for (int i = 0; i < Names.size(); ++i) {
    QFont font = Names[i]->font();
    font.setBold(chosen && *chosen == static_cast<std::size_t>(i));
    Names[i]->setFont(font);
  }
  const bool any = chosen && static_cast<int>(*chosen) < Thumbnails.size();
  if (any) {
    // A highlight frame two pixels wide around the picture, behind it.
    const TWallpackFrame& frame = editor_.Pack().Frame(*chosen);
    const QRect place = Thumbnails[static_cast<int>(*chosen)]->geometry();
    const int zoom = ZoomCombo->currentIndex() + 1;
    mark_->setGeometry(place.left() - 2, place.top() - 2, frame.Wallpaper.Width() * zoom + 4, place.height() + 4);
    mark_->show();
    mark_->lower();
    SB->ensureWidgetVisible(Thumbnails[static_cast<int>(*chosen)]);
  } else {
    mark_->hide();
  }
  ReplaceButton->setEnabled(any);
  RemoveButton->setEnabled(any);
  LeftButton->setEnabled(any && *chosen > 0);
  RightButton->setEnabled(any && *chosen + 1 < editor_.Pack().Count());
  SaveProjectButton->setEnabled(editor_.Pack().Count() > 0);
  DelayAction->setEnabled(any);
  NoDelayAction->setEnabled(any && editor_.Pack().Frame(*chosen).Delay);
  if (!any) {
    Hint->setText(TGIFForm::tr(kHintIdle));
  } else {
    const TWallpackFrame& frame = editor_.Pack().Frame(*chosen);
    QString text = tr("Frame %1 of %2").arg(*chosen + 1).arg(editor_.Pack().Count());
    if (frame.Delay) text += tr(", %1 s").arg(QLocale().toString(*frame.Delay / 100.0, 'f', 2));
    if (tied_) {
      text += tr(": edit it in the main window");
    } else if (frame.Fixed) {
      text += tr(": a fixed wallpaper; Replace gives it a picture to edit");
    }
    Hint->setText(text);
  }
}

void TGIFForm::SelectFrame(std::optional<std::size_t> index) {
  editor_.Select(index);
  tied_ = false;
  ShowSelection();
  EditSelected();
}

// Returns nothing both when the dialog does not cover the window and when neither place fits the
// screen; in both cases it stays put. Below is tried before the right side. A 440 x 226 dialog at
// (271, 154) over a 600 x 400 window at (200, 100) goes to (271, 500), provided the screen reaches
// down to row 725.
std::optional<QPoint> PlaceClearOf(const QRect& dialog, const QRect& window, const QRect& screen) {
  if (!dialog.intersects(window)) return std::nullopt;
  for (const QPoint at : {QPoint(dialog.left(), window.bottom() + 1), QPoint(window.right() + 1, dialog.top())})
    if (screen.contains(QRect(at, dialog.size()))) return at;
  return std::nullopt;
}

QPoint PlaceBesidePicture(QSize dialog, const QRect& picture, const QRect& window, const QRect& screen) {
  // The free side's coordinate kept where the picture starts, moved only as far as the screen needs.
  const auto onScreenX = [&](int x) {
    return std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - dialog.width()));
  };
  const auto onScreenY = [&](int y) {
    return std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - dialog.height()));
  };
  const auto beside = [&](const QRect& area) {
    return std::array<QPoint, 4>{QPoint(onScreenX(picture.left()), area.bottom() + 1),
                                 QPoint(area.right() + 1, onScreenY(picture.top())),
                                 QPoint(onScreenX(picture.left()), area.top() - dialog.height()),
                                 QPoint(area.left() - dialog.width(), onScreenY(picture.top()))};
  };
  for (const QPoint at : beside(window))
    if (screen.contains(QRect(at, dialog))) return at;
  const std::array<QPoint, 4> aroundPicture = beside(picture);
  for (const int side : {1, 0, 3, 2})
    if (screen.contains(QRect(aroundPicture[side], dialog))) return aroundPicture[side];
  const int right = onScreenX(screen.right()), bottom = onScreenY(screen.bottom());
  QPoint best;
  long long least = -1;
  for (const QPoint at : {QPoint(screen.left(), screen.top()), QPoint(right, screen.top()),
                          QPoint(screen.left(), bottom), QPoint(right, bottom)}) {
    const QRect covered = QRect(at, dialog).intersected(picture);
    const long long area = covered.isEmpty() ? 0 : static_cast<long long>(covered.width()) * covered.height();
    if (least < 0 || area < least) {
      least = area;
      best = at;
    }
  }
  return best;
}

void TGIFForm::EditSelected(bool takeRender) {
  tied_ = false;
  const std::optional<std::size_t> chosen = editor_.Selected();
  if (!window_) return ShowSelection();
  if (!chosen) {
    window_->ShowNoWallpackFrame();
    return ShowSelection();
  }
  const TWallpackFrame& frame = editor_.Pack().Frame(*chosen);
  // A fixed frame shows its wallpaper but is not tied: nothing the window does becomes it.
  window_->ShowWallpackFrame(frame);
  if (frame.Fixed || frame.Source.empty()) return ShowSelection();
  // The picture and its crop frame are edited in the main window, which the dialog's designed place covers.
  if (!steppedAside_ && window_->screen() != nullptr) {
    steppedAside_ = true;
    if (const auto at = PlaceClearOf(frameGeometry(), window_->frameGeometry(), window_->screen()->availableGeometry()))
      move(*at);
  }
  tied_ = true;
  if (takeRender) return WindowRendered();
  ShowSelection();
}

void TGIFForm::WindowRendered() {
  // Renders that do not belong to the chosen frame must not reach the pack; this test is what
  // keeps them out.
  if (!tied_ || !window_ || !editor_.Selected()) return;
  const std::size_t index = *editor_.Selected();
  const TWallpackFrame& frame = editor_.Pack().Frame(index);
  editor_.TakeRender(FrameFromConverter(window_->Converter(), *window_, frame.Source, window_->ShownFrame()));
  // The index is good for the strip's lists only when there is one thumbnail for each frame.
  // Otherwise the whole strip is laid out below.
  if (Thumbnails.size() == static_cast<int>(editor_.Pack().Count())) {
    // Only this frame changed; its size may have, so the strip is laid out again when it did.
    const TWallpackFrame& now = editor_.Pack().Frame(index);
    const int zoom = ZoomCombo->currentIndex() + 1;
    TImage* image = Thumbnails[static_cast<int>(index)];
    if (image->height() == now.Wallpaper.Height() * zoom && frame.Wallpaper.Width() == now.Wallpaper.Width()) {
      QImage picture = ToQImage(
          DevicePreview(now.Wallpaper, std::max(1, static_cast<int>(std::lround(zoom * devicePixelRatioF()))), false));
      picture.setDevicePixelRatio(devicePixelRatioF());
      image->SetPicture(std::move(picture));
      Names[static_cast<int>(index)]->setText(ShortName(now));
      return ShowSelection();
    }
  }
  ShowFrames();
}

void TGIFForm::Edit(const std::function<void()>& edit) {
  const TScopeExit show([this] { ShowFrames(); });
  edit();
}

void TGIFForm::AddPictures(const std::vector<std::string>& files, bool everyFrame) {
  if (files.empty()) return;
  skipAll_ = false;
  // New frames start from the settings the main window shows now, as the window's wallpack does.
  const TRenderSettings settings = window_ ? CurrentSettings(window_->Converter(), *window_) : TRenderSettings{};
  const TScopeExit show([this] { ShowFrames(); });
  for (const std::string& file : files) {
    try {
      const int frames = everyFrame ? std::max(1, TConverter::PictureFrameCount(file, editor_.Pack().Limits())) : 1;
      for (int frame = 0; frame < frames; ++frame) editor_.Add(file, settings, frame);
    } catch (Exception& e) {
      if (!SkipBadFile(file, e.what())) return;
    }
  }
  tied_ = false;
  EditSelected();
}

void TGIFForm::RemoveSelected() {
  if (!editor_.Selected()) return;
  Edit([this] { editor_.Remove(*editor_.Selected()); });
  // The window may still show the removed frame, so it is given the one the editor has chosen now.
  // If there is none, this only drops the tie.
  EditSelected();
}

void TGIFForm::MoveSelected(int step) {
  if (!editor_.Selected()) return;
  const bool tied = tied_;
  Edit([this, step] { editor_.MoveBy(*editor_.Selected(), step); });
  tied_ = tied;  // the same frame, elsewhere: still the one the main window shows
  ShowSelection();
}

// The target is the frame's index after the move, and it becomes a signed step: from 3 to 1 gives
// -2. The subtraction is done in the direction that cannot wrap below zero, since the indexes are
// unsigned.
void TGIFForm::MoveFrame(std::size_t from, std::size_t to) {
  if (from >= editor_.Pack().Count() || to == from) return;
  const bool tied = tied_;
  const int step = to > from ? static_cast<int>(std::min<std::size_t>(to - from, INT_MAX))
                             : -static_cast<int>(std::min<std::size_t>(from - to, INT_MAX));
  Edit([this, from, step] { editor_.MoveBy(from, step); });
  tied_ = tied;  // the chosen frame is still the one the main window shows, wherever it is now
  ShowSelection();
}

// Returns 0 up to and including the number of frames, the last meaning the place after the final
// frame. At 1x, x = 150 gives 148 / 98 = 1.51, which rounds to gap 2; positions left of the strip
// give 0.
std::size_t TGIFForm::GapAt(QPoint at) const {
  const int pitch = kPitch * (ZoomCombo->currentIndex() + 1);
  // Frame i starts at 2 + pitch * i: the nearest of those starts is the gap.
  const long gap = std::lround(static_cast<double>(at.x() - 2) / pitch);
  return static_cast<std::size_t>(std::clamp<long>(gap, 0, static_cast<long>(editor_.Pack().Count())));
}

// Safe to call when no drag is going on. dragFrom_ keeps its value, which the release handler
// still needs afterwards.
void TGIFForm::EndDrag() {
  if (drag_ == dsMoving && static_cast<qsizetype>(dragFrom_) < Thumbnails.size())
    Thumbnails[static_cast<qsizetype>(dragFrom_)]->unsetCursor();
  drag_ = dsNone;
  DropMark->hide();
}

bool TGIFForm::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QDialog::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const qsizetype index = Thumbnails.indexOf(dynamic_cast<TImage*>(watched));
  if (index < 0 || static_cast<std::size_t>(index) >= editor_.Pack().Count())
    return QDialog::eventFilter(watched, event);
  const QPoint at = strip_->mapFromGlobal(mouse->globalPosition().toPoint());
  switch (type) {
    case QEvent::MouseButtonPress:
      // The strip's context menu acts on the frame under it.
      if (mouse->button() == Qt::RightButton && editor_.Selected() != static_cast<std::size_t>(index))
        Guarded([this, index] { SelectFrame(static_cast<std::size_t>(index)); });
      if (mouse->button() == Qt::LeftButton) {
        drag_ = dsPressed;
        dragFrom_ = static_cast<std::size_t>(index);
        pressedAt_ = at;
      }
      return false;
    case QEvent::MouseMove: {
      if (!(mouse->buttons() & Qt::LeftButton) || (drag_ != dsPressed && drag_ != dsMoving)) return false;
      if (drag_ == dsPressed && (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return false;
      if (drag_ == dsPressed) Thumbnails[index]->setCursor(Qt::ClosedHandCursor);
      drag_ = dsMoving;
      const int zoom = ZoomCombo->currentIndex() + 1;
      // The bar stands in the middle of the gap, 2 * zoom pixels wide between two pictures.
      const int gapLeft = 2 + kPitch * zoom * static_cast<int>(GapAt(at));
      DropMark->setGeometry(std::max(0, gapLeft - zoom - 1), 0, 3, kThumbnailHeight * zoom + 4);
      DropMark->show();
      DropMark->raise();
      // Near an edge of the box, the strip scrolls to show the frames beyond it.
      SB->ensureVisible(at.x(), std::min(at.y(), strip_->height() - 1), kPitch / 2, 0);
      return true;
    }
    default:  // the release
      if (mouse->button() != Qt::LeftButton) return false;
      const TDragState state = drag_;
      EndDrag();
      if (state == dsMoving) {
        const std::size_t gap = GapAt(at);
        const std::size_t from = dragFrom_;
        Guarded([this, from, gap] { MoveFrame(from, gap > from ? gap - 1 : gap); });
      }
      // A click, unless the frame was dragged (or the drag given up with Escape).
      return state == dsMoving || state == dsCancelled;
  }
}

// During a drag, Escape gives up only the drag; otherwise QDialog takes it and rejects the dialog.
void TGIFForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && drag_ == dsMoving) {
    EndDrag();
    // Has to follow EndDrag, which clears the state. It makes the coming release count as neither
    // a drop nor a click.
    drag_ = dsCancelled;
    return;
  }
  QDialog::keyPressEvent(event);
}

void TGIFForm::ReplaceSelected(const std::string& file) {
  if (!editor_.Selected()) return;
  Edit([&] { editor_.Replace(*editor_.Selected(), file); });
  EditSelected();
}

void TGIFForm::SetSelectedDelay(std::optional<int> delay) {
  if (!editor_.Selected()) return;
  editor_.SetDelay(*editor_.Selected(), delay);
  ShowSelection();
}

void TGIFForm::OpenPack(const std::string& file) {
  tied_ = false;
  Edit([&] {
    const std::vector<std::string> warnings = editor_.OpenPack(file);
    if (!warnings.empty()) ShowException(FileMessage(file, WarningSummary(warnings)));
  });
  // The frame the window showed is gone with the others.
  if (isVisible()) EditSelected();
}

void TGIFForm::OpenProject(const std::string& file) {
  tied_ = false;
  Edit([&] {
    const TWallpackProjectLoad load = editor_.OpenProject(file);
    for (const std::string& missing : load.Missing)
      ShowException(FileMessage(
          missing, tr("The picture was not found; its frame is kept from the pack as it is").toStdString()));
    for (const TFileWarnings& warned : load.Warnings)
      ShowException(FileMessage(warned.FileName, WarningSummary(warned.Messages)));
  });
  if (isVisible()) EditSelected();
}

void TGIFForm::SaveProject(const std::string& file) { editor_.SaveProject(file); }

// Gives nothing when the dialog is cancelled or returns an empty list; of several files only the
// first counts.
std::optional<std::string> TGIFForm::AskOne(const TFileDialogSettings& dialog) {
  const auto files = dialogs_.Execute(dialog);
  if (!files || files->empty()) return std::nullopt;
  return files->front();
}

void TGIFForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!TForm1::LocalFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

void TGIFForm::dropEvent(QDropEvent* event) {
  // The names are copied out now, since the event and its data are gone by the time the queued
  // call runs.
  const std::vector<std::string> files = TForm1::LocalFiles(*event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  // Queued: the drag's own event loop ends before a file box can run.
  QTimer::singleShot(0, this, [this, files] { Guarded([&] { AddPictures(files, false); }); });
}

bool TGIFForm::ShowModal() {
  // Not modal: the main window stays usable for editing the chosen frame, its conflicting commands off meanwhile.
  setWindowModality(Qt::NonModal);
  const TWindowSettings before = window_ ? window_->CurrentSettings() : TWindowSettings{};
  if (window_) window_->SetWallpackEditor(this);
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  setResult(QDialog::Rejected);
  if (window_ && window_->screen() != nullptr) {
    // The frame's size as the main window's frame suggests it, before the dialog has one of its own.
    const QSize frame = size() + window_->frameGeometry().size() - window_->size();
    move(PlaceBesidePicture(frame, window_->PictureArea(), window_->frameGeometry(),
                            window_->screen()->availableGeometry()));
    steppedAside_ = true;
  }
  show();
  if (isVisible()) loop.exec();
  tied_ = false;
  if (window_) {
    window_->SetWallpackEditor(nullptr);
    // The converter puts back the picture it showed; the controls go back here, before that, so that their
    // handlers render the frame last edited and not the user's picture.
    window_->ApplySettings(before);
  }
  return result() == QDialog::Accepted;
}

std::optional<std::string> TGIFForm::AskSaveFileName() { return saveName_ ? saveName_ : AskOne(SaveGIFDialog()); }

// False means that the pack was not edited and no file was written here.
bool TGIFForm::SaveEditedPack(const std::string& fileName) {
  if (!editor_.Edited()) return false;
  editor_.SavePack(fileName);
  return true;
}

bool TGIFForm::SkipBadFile(const std::string& fileName, const std::string& message) {
  const std::string prefix = fileName + ": ";
  const std::string detail = message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
  if (skipAll_) return true;
  const int answer =
      AskUser(QString::fromStdString(FileMessage(fileName, detail)),
              tr("Skip this picture and go on with the others, or stop?"), {tr("Skip"), tr("Skip all"), tr("Stop")});
  skipAll_ = answer == 1;
  stopped_ = answer == 2 || answer < 0;
  return !stopped_;
}

// A run has to begin with done == 0, which starts the clock, and end with done == total, which
// puts the dialog away. False asks the caller to stop.
bool TGIFForm::WallpackProgress(std::size_t done, std::size_t total) {
  if (done == 0) progressClock_.start();
  if (!Progress->isVisible()) {
    // Short runs never show the dialog. Until it is visible no events are handled here either, so
    // there is nothing to cancel yet.
    if (done == total || progressClock_.elapsed() < QuietMilliseconds) return true;
    Progress->setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
    Progress->show();
  }
  // The window paints and answers (and "Cancel" can be clicked) here, between two files.
  Progress->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
  QCoreApplication::processEvents();
  // Must be read before the reset, which clears the cancelled state.
  const bool go = !Progress->wasCanceled();
  if (done == total || !go) {
    Progress->reset();
    Progress->hide();
  }
  return go;
}
