// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Unit1.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "KorvanaVersion.h"
#include "app/Accessibility.h"
#include "app/Application.h"
#include "app/CalibrateDialog.h"
#include "app/Captions.h"
#include "app/CompareDialog.h"
#include "app/Logo.h"
#include "app/QtBridge.h"
#include "app/ToolTips.h"
#include "app/Unit2.h"
#include "app/WindowHelp.h"
#include "converter/Calibration.h"
#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"
#include "converter/WallpackEditor.h"
#include "converter/WallpaperFile.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/ScopeExit.h"

#ifndef KORVANA_LOGO_URL
#define KORVANA_LOGO_URL ""
#endif

QUrl LogoUrl() { return QUrl(QStringLiteral(KORVANA_LOGO_URL)); }

QFont WindowFont() {
  // The design's face, its metric twins and near relatives (narrow enough for the designed caption widths), then
  // whatever sans-serif the system has.
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                    QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
  font.setStyleHint(QFont::SansSerif);
  // Given in pixels, not points, so that the text keeps its proportion to the controls, whose
  // places are fixed in pixels too.
  font.setPixelSize(11);
  return font;
}

namespace {

// The captions of the dithering methods the window offers at place, in the catalogue's order.
QStringList DitherCaptions(TDitherPlace place) {
  QStringList captions;
  for (const TDitherMethod& method : DitherMethods)
    if (method.Place == place) captions << DitherCaption(method.Caption);
  return captions;
}

// The "ResampleFilter" items: the filter table's names.
QStringList FilterCaptions() {
  QStringList captions;
  for (const ResampleFilterEntry& filter : ResampleFilters) captions << QString::fromLatin1(filter.Name);
  return captions;
}

// The "Turn" and "Mirror" buttons' pictures, drawn so that they look alike in every style: a three-quarter circle
// ending in a clockwise arrowhead; a filled and an open triangle on either side of an upright dashed line.
QIcon TurnIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.6));
  painter.drawArc(QRectF(2.5, 2.5, 11, 11), 0, -270 * 16);  // clockwise from the right round to the top
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(11, 2.5), QPointF(6, 5)}));
  return QIcon(pixmap);
}

QIcon MirrorIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.0, Qt::DashLine));
  painter.drawLine(QPointF(8, 1), QPointF(8, 15));
  painter.setPen(QPen(Qt::black, 1.0));
  painter.setBrush(Qt::black);
  painter.drawPolygon(QPolygonF({QPointF(6, 3.5), QPointF(6, 12.5), QPointF(1, 12.5)}));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(QPolygonF({QPointF(10, 3.5), QPointF(10, 12.5), QPointF(15, 12.5)}));
  return QIcon(pixmap);
}

// Chooses a radio group's item as a click would, running the group's handler.
void ChooseItem(TRadioGroup& group, int index) {
  // The handler is called separately from SetItemIndex. Code that only wants the group to show
  // another item, such as the Reset button, calls SetItemIndex alone.
  group.SetItemIndex(index);
  if (group.OnClick) group.OnClick();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  dialogs_.Inner = std::make_unique<TQtFileDialogRunner>();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Korvana Wallpaper Converter " KORVANA_VERSION));
  setFont(WindowFont());
  move(189, 264);
  setAcceptDrops(true);
  Central = new QWidget(this);
  Central->setObjectName(QStringLiteral("Central"));
  Central->setMinimumSize(WindowLayout::kClientWidth, WindowLayout::kClientHeight + WindowLayout::kStatusHeight);
  setCentralWidget(Central);

  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  AskPictureLimit = [this](int millions, int most) -> std::optional<int> {
    bool ok = false;
    const int chosen = QInputDialog::getInt(this, windowTitle(), tr("Largest picture, in millions of pixels:"),
                                            millions, 1, most, 1, &ok);
    if (!ok) return std::nullopt;
    return chosen;
  };

  // The controls first, in the order Tab visits them; the converter needs none of them until they are connected.
  CreateDesignControls();
  CreatePanels();
  PlaceOnCentral();
  converter_ = std::make_unique<TConverter>(*this);
  ConnectDesignControls();
  CreateShortcuts();
  CreateMenus();
  ApplyToolTips(*this);
  SetLogoAddress(LogoUrl());
  DescribeForAccess(*this);
  ShowStatus();
  History = new TEditHistory(
      this, [this] { return ReadEdit(); }, [this](const TWindowEdit& edit) { ApplyEdit(edit); });
  // Undo and redo head the Edit menu (their keys are the history's own).
  QMenu* edit = Menu(mnEdit);
  QAction* first = edit->actions().value(0);
  edit->insertActions(first, {History->UndoAction, History->RedoAction});
  edit->insertSeparator(first);
  for (QWidget* child : Central->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->y() >= WindowLayout::kClientHeight &&
        child->y() < WindowLayout::kClientHeight + WindowLayout::kStatusHeight)
      footRow_.push_back({child, child->geometry()});
  // The design's client area below the menu bar, and the least: the window grows from there (LayOutGrowth).
  resize(WindowLayout::kClientWidth,
         menuBar()->sizeHint().height() + WindowLayout::kClientHeight + WindowLayout::kStatusHeight);
  setMinimumSize(size());

  // FormCreate, then the logo, decoded through the GIF library's registration and drawn with transparency on
  // the window's colour.
  Guarded([this] {
    converter_->FormCreate(RadioGroup1->ItemIndex());
    logo_ = LoadLogo();
    TBitmap surface(logo_->Width(), logo_->Height(), pf24bit);
    surface.Canvas().Brush.Color = FromQColor(palette().color(QPalette::Window));
    surface.Canvas().FillRect(Rect(0, 0, surface.Width(), surface.Height()));
    logo_->Draw(surface.Canvas(), Rect(0, 0, surface.Width(), surface.Height()));
    Image3->resize(surface.Width(), surface.Height());  // auto-size
    Image3->SetPicture(ToQImage(surface));
  });
}

// The design's controls at their designed places, with their designed captions and first choices.
void TForm1::CreateDesignControls() {
  PaintBox1 = new TPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->setGeometry(0, 0, 249, 281);

  Image2 = new TImage(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(264, 0, 96, 92);

  Button1 = new QPushButton(tr("Open"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(8, 288, 97, 25);
  AutoOrientAction = new QAction(tr("Turn pictures as their files say"), this);
  AutoOrientAction->setObjectName(QStringLiteral("AutoOrientAction"));
  ColourManagementAction = new QAction(tr("Convert colour profiles to sRGB"), this);
  ColourManagementAction->setObjectName(QStringLiteral("ColourManagementAction"));
  for (QAction* choice : {AutoOrientAction, ColourManagementAction}) {
    choice->setCheckable(true);
    choice->setChecked(true);
    Button1->addAction(choice);
  }
  Button1->setContextMenuPolicy(Qt::ActionsContextMenu);
  Button1->setToolTip(
      tr("Open a picture\nRight-click: turn pictures as their EXIF orientation says, "
         "convert colour profiles to sRGB"));
  Button2 = new QPushButton(tr("Make Wallpack"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(8, 317, 97, 25);
  WallpackMenu = new QMenu(this);
  WallpackMenu->setObjectName(QStringLiteral("WallpackMenu"));
  EditPackAction = WallpackMenu->addAction(tr("Edit a wallpack..."));
  EditPackAction->setObjectName(QStringLiteral("EditPackAction"));
  EditPackAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  OpenProjectAction = WallpackMenu->addAction(tr("Open a wallpack project..."));
  OpenProjectAction->setObjectName(QStringLiteral("OpenProjectAction"));
  OpenProjectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  // Added to the window too, so that the keys work while the menu is closed.
  addAction(EditPackAction);
  addAction(OpenProjectAction);
  Button2->setContextMenuPolicy(Qt::CustomContextMenu);
  Button2->setToolTip(
      tr("Convert pictures into one wallpack GIF\nRight-click: Edit a wallpack... (Ctrl+Shift+W), Open a "
         "wallpack project... (Ctrl+Shift+P)"));
  // Between the buttons and the logo, below the picture they turn.
  TurnButton = new QToolButton(this);
  TurnButton->setObjectName(QStringLiteral("TurnButton"));
  TurnButton->setText(tr("Turn"));
  TurnButton->setIcon(TurnIcon());
  TurnButton->setToolTip(tr("Turn the picture a quarter clockwise (Ctrl+R)"));
  TurnButton->setGeometry(109, 288, 25, 25);
  MirrorButton = new QToolButton(this);
  MirrorButton->setObjectName(QStringLiteral("MirrorButton"));
  MirrorButton->setText(tr("Mirror"));
  MirrorButton->setIcon(MirrorIcon());
  MirrorButton->setToolTip(tr("Mirror the picture left to right (Ctrl+M)"));
  MirrorButton->setGeometry(109, 317, 25, 25);
  Button4 = new QPushButton(tr("Save"), this);
  Button4->setObjectName(QStringLiteral("Button4"));
  Button4->setGeometry(264, 96, 75, 25);
  // Until there is a wallpaper there is nothing to save.
  Button4->setEnabled(false);

  CB1 = new QCheckBox(tr("Keep proportions"), this);
  CB1->setObjectName(QStringLiteral("CB1"));
  CB1->setGeometry(256, 128, 105, 17);
  CB1->setChecked(true);

  QStringList fittings;
  for (const TFittingChoice& fit : Fittings) fittings << FittingCaption(fit.Caption);
  RG1 = new TRadioGroup(tr("Fitting"), fittings, this);
  RG1->setObjectName(QStringLiteral("RG1"));
  RG1->setGeometry(256, 144, 105, 65);
  RG1->SetItemIndex(0);

  RadioGroup1 = new TRadioGroup(tr("Dithering Method"), DitherCaptions(dpDesignGroup), this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setGeometry(256, 216, 105, 129);
  RadioGroup1->SetItemIndex(1);

  RadioGroup2 = new TRadioGroup(tr("ResampleFilter"), FilterCaptions(), this);
  RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
  RadioGroup2->setGeometry(368, 216, 105, 129);
  RadioGroup2->SetItemIndex(5);

  Label1 = new QLabel(tr("Wall Width:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(378, 152, 55, 13);
  Label2 = new QLabel(tr("Wall Height:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(378, 176, 58, 13);

  MaskEdit1 = new TMaskEdit(QString::number(DesignDevice.MaxWidth), this);
  MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
  MaskEdit1->setGeometry(440, 148, 25, 21);
  MaskEdit2 = new TMaskEdit(QString::number(DesignDevice.MaxHeight), this);
  MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
  MaskEdit2->setGeometry(440, 172, 25, 21);

  GroupBox1 = new TGroupBox(tr("Background"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(368, 0, 73, 81);
  struct Swatch {
    const char* name;
    int left, top;
  };
  const Swatch swatches[4] = {{"P0", 8, 16}, {"P1", 40, 16}, {"P2", 8, 48}, {"P3", 40, 48}};
  for (int i = 0; i < 4; ++i) {
    const int grey = DesignDevice.Greys[static_cast<std::size_t>(i)];
    P[i] = new TPanel(QColor(grey, grey, grey), GroupBox1);
    P[i]->setObjectName(QString::fromLatin1(swatches[i].name));
    P[i]->setGeometry(swatches[i].left, swatches[i].top, 25, 25);
    P[i]->OnMouseUp = [this, i](TMouseButton, int, int) { SwatchMouseUp(i); };
  }
  // Another device's further greys, hidden until one is chosen.
  for (int i = 4; i < static_cast<int>(MaxDeviceGreys); ++i) {
    P[i] = new TPanel(Qt::black, GroupBox1);
    P[i]->setObjectName(QStringLiteral("P%1").arg(i));
    P[i]->hide();
    P[i]->OnMouseUp = [this, i](TMouseButton, int, int) { SwatchMouseUp(i); };
  }
  P[0]->SetBevelInner(bvLowered);

  Image3 = new TImage(this);
  Image3->setObjectName(QStringLiteral("Image3"));
  Image3->setGeometry(136, 296, 96, 40);
  Image3->OnClick = [this] { Image3Click(); };
}

// The panels right of and below the design's controls: a panel is one line here, and its callbacks. The order
// they are made in is the order in which Tab visits them, they take settings and they show each render. Then the
// notice over the paint box.
void TForm1::CreatePanels() {
  Adjust = AddPanel(new TAdjustPanel(this));
  Adjust->OnToneChange = [this] { ToneChanged(); };
  Adjust->OnDitherChange = [this] { DitherChanged(); };
  DevicePanel = AddPanel(new TDevicePanel(this));
  DevicePanel->OnChooseFile = [this] { Guarded([this] { ChooseDeviceFile(); }); };
  DevicePanel->OnDesignDevice = [this] { Guarded([this] { ApplyDevice(DesignDevice, ""); }); };
  Adjust->OnResampleLightChange = [this] {
    Guarded([this] { converter_->ResampleLightChanged(Adjust->ResampleLight()); });
  };
  DevicePanel->OnCalibrate = [this] { Guarded([this] { CalibrateClick(); }); };
  DevicePanel->OnPreset = [this](std::size_t i) { Guarded([this, i] { ApplyDevice(DevicePresets()[i].Device, ""); }); };
  DevicePanel->OnSaveDevice = [this] {
    Guarded([this] {
      if (const auto file = AskSaveInPictureFolder(SaveDeviceDialog())) WriteDeviceFile(*file, converter_->Device);
    });
  };
  Adjust->OnResampleAlignChange = [this] {
    Guarded([this] { converter_->ResampleAlignChanged(Adjust->ResampleAlign()); });
  };
  DeviceView = AddPanel(new TDeviceViewPanel(this));
  DeviceView->OnChange = [this] {
    DeviceView->Refresh(*converter_);
    ShowStatus();
  };
  connect(DeviceView->RecentButton->menu(), &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  Presets = AddPanel(new TPresetsPanel(this));
  Presets->OnApply = [this](const TRenderSettings& preset) { ApplyPreset(preset); };
  Presets->OnSave = [this](const std::string& name) {
    Guarded([this, &name] { Presets->Save(name, CurrentSettings().Render); });
  };
  Presets->OnRename = [this](const std::string& name) { Guarded([this, &name] { Presets->RenameChosen(name); }); };
  Presets->OnExport = [this](const TPreset& preset) {
    Guarded([this, &preset] {
      if (const auto file = AskSaveInPictureFolder(SavePresetDialog())) WritePresetFile(*file, preset);
    });
  };
  Presets->OnImport = [this] {
    Guarded([this] {
      const auto files = dialogs_.Execute(OpenPresetDialog());
      if (!files || files->empty()) return;
      const TPreset preset = ReadPresetFile(files->front(), converter_->Device);
      Presets->Save(preset.Name, preset.Settings);
    });
  };
  Presets->OnRoundFitChange = [this] {
    converter_->RoundFit = Presets->RoundFitCheck->isChecked();
    Guarded([this] { converter_->RG1Click(); });
  };
  Presets->OnPassThroughChange = [this] {
    converter_->PassThrough = Presets->PassThroughCheck->isChecked();
    Guarded([this] { converter_->RG1Click(); });
  };
  Status = AddPanel(new TStatusLine(this, *this, *DeviceView));
  Status->OnCompare = [this] { Guarded([this] { CompareClick(); }); };
  Status->OnDefaults = [this] { ResetToDefaults(); };
  Stepper = AddPanel(new TFrameStepper(this));
  Stepper->OnStep = [this](int step) { Guarded([this, step] { StepFrame(step); }); };
  ShowFrameStepper();
  // Below the rounding of the fitted size.
  CropZoom = AddPanel(new TCropZoomPanel(Presets, 106));
  CropZoom->OnChange = [this](double zoom) {
    Guarded([this, zoom] { converter_->SetCropZoom(zoom); });
    ShowStatus();
  };
  // The picture view and "Device view" share the splitter; the picture's pane is closed at the design's size, the
  // handle in the gap left of "Device view".
  using namespace WindowLayout;
  ViewSplitter = new QSplitter(Qt::Horizontal, this);
  ViewSplitter->setObjectName(QStringLiteral("ViewSplitter"));
  ViewSplitter->setHandleWidth(kPreviewLeft - kAdjustLeft - kAdjustWidth);
  ViewSplitter->setChildrenCollapsible(true);
  PicturePane = new TPicturePane(ViewSplitter);
  PictureView = AddPanel(PicturePane->View);
  ViewSplitter->addWidget(PicturePane);
  DeviceView->setMinimumSize(kPreviewWidth, kPanelHeight);
  ViewSplitter->addWidget(DeviceView);
  ViewSplitter->setCollapsible(1, false);
  ViewSplitter->setStretchFactor(0, 1);
  ViewSplitter->setStretchFactor(1, 0);
  ViewSplitter->setGeometry(kAdjustLeft + kAdjustWidth, 0, kPreviewLeft - kAdjustLeft - kAdjustWidth + kPreviewWidth,
                            kPanelHeight);
  ViewSplitter->setSizes({0, kPreviewWidth});
  connect(ViewSplitter, &QSplitter::splitterMoved, this, [this] { DeviceView->Refresh(*converter_); });
  PictureView->OnMoveFrame = [this](TPoint origin, bool quick) {
    Guarded([this, origin, quick] { converter_->MoveCropFrameTo(origin, quick); });
    ShowStatus();
  };
  PictureView->OnCropZoom = [this](double factor) {
    CropZoom->ZoomValue->setValue(std::clamp(converter_->CropZoom * factor, 1.0, converter_->MaxCropZoom()));
  };

  WarningLabel = new QLabel(this);
  WarningLabel->setObjectName(QStringLiteral("WarningLabel"));
  WarningLabel->setWordWrap(true);
  WarningLabel->setAutoFillBackground(true);
  WarningLabel->setBackgroundRole(QPalette::ToolTipBase);
  WarningLabel->setForegroundRole(QPalette::ToolTipText);
  WarningLabel->setFrameShape(QFrame::Box);
  WarningLabel->setIndent(3);
  WarningLabel->hide();
}

void TForm1::ConnectDesignControls() {
  TConverter& c = *converter_;
  // Events, each to the handler of the same name.
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  for (QAction* choice : {AutoOrientAction, ColourManagementAction})
    connect(choice, &QAction::toggled, this, [this] {
      Guarded([this] {
        converter_->SetPictureReading({AutoOrientAction->isChecked(), ColourManagementAction->isChecked()});
      });
    });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { WallpackMenu->popup(Button2->mapToGlobal(at)); });
  connect(EditPackAction, &QAction::triggered, this, [this] { Guarded([this] { EditWallpackClick(wsPack); }); });
  connect(OpenProjectAction, &QAction::triggered, this, [this] { Guarded([this] { EditWallpackClick(wsProject); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
  connect(TurnButton, &QToolButton::clicked, this, [this] { Guarded([this] { TurnClick(); }); });
  connect(MirrorButton, &QToolButton::clicked, this, [this] { Guarded([this] { MirrorClick(); }); });
  connect(CB1, &QCheckBox::toggled, this, [&c] { Guarded([&c] { c.CB1Click(); }); });
  RG1->OnClick = [&c] { Guarded([&c] { c.RG1Click(); }); };
  RadioGroup1->OnClick = [this] { RadioGroup1Clicked(); };
  RadioGroup2->OnClick = [&c] { Guarded([&c] { c.RadioGroup2Click(); }); };
  MaskEdit1->OnChange = [&c] { Guarded([&c] { c.MaskEdit1Change(); }); };
  MaskEdit2->OnChange = [&c] { Guarded([&c] { c.MaskEdit2Change(); }); };
  PaintBox1->OnPaint = [&c](TCanvas& canvas) { c.PaintBox1Paint(canvas); };
  PaintBox1->OnMouseDown = [&c](TMouseButton b, int x, int y) { Guarded([&] { c.PaintBox1MouseDown(b, x, y); }); };
  PaintBox1->OnMouseMove = [&c](int x, int y) { Guarded([&] { c.PaintBox1MouseMove(x, y); }); };
  PaintBox1->OnMouseUp = [&c](TMouseButton b, int x, int y) { Guarded([&] { c.PaintBox1MouseUp(b, x, y); }); };
  PaintBox1->OnKeyDown = [this](QKeyEvent& event) { return PaintBoxKey(event); };
}

void TForm1::CreateShortcuts() {
  // Keys of a desktop program, each a command of a menu: its caption, its keys, what it does.
  const struct {
    TMenuName Menu;
    const char* Name;  // the action's object name
    const char* Caption;
    QKeySequence Keys;
    std::function<void()> Command;
  } shortcuts[] = {
      {mnFile, "OpenAction", QT_TR_NOOP("&Open..."), QKeySequence::Open, [this] { Button1Click(); }},
      {mnFile, "PasteAction", QT_TR_NOOP("&Paste picture"), QKeySequence::Paste, [this] { PasteClipboard(); }},
      {mnFile, "SaveAgainAction", QT_TR_NOOP("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveAgain(); }},
      {mnFile, "SaveAsAction", QT_TR_NOOP("Save &as..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
       [this] { Button4Click(); }},
      {mnFile, "CloseAction", QT_TR_NOOP("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); }},
      {mnFile, "QuitAction", QT_TR_NOOP("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }},
      {mnView, "PreviousFrameAction", QT_TR_NOOP("&Previous GIF frame"), QKeySequence(Qt::CTRL | Qt::Key_PageUp),
       [this] { StepFrame(-1); }},
      {mnView, "NextFrameAction", QT_TR_NOOP("&Next GIF frame"), QKeySequence(Qt::CTRL | Qt::Key_PageDown),
       [this] { StepFrame(1); }},
      {mnEdit, "TurnAction", QT_TR_NOOP("&Turn a quarter clockwise"), QKeySequence(Qt::CTRL | Qt::Key_R),
       [this] { TurnClick(); }},
      {mnEdit, "MirrorAction", QT_TR_NOOP("&Mirror left to right"), QKeySequence(Qt::CTRL | Qt::Key_M),
       [this] { MirrorClick(); }},
  };
  for (const auto& entry : shortcuts) {
    auto* action = new QAction(tr(entry.Caption), this);
    action->setObjectName(QString::fromLatin1(entry.Name));
    action->setShortcut(entry.Keys);
    // On the window, so that its keys work wherever the focus is; CreateMenus puts it in its menu.
    addAction(action);
    connect(action, &QAction::triggered, this, [command = entry.Command] { Guarded(command); });
  }
}

void TForm1::PlaceOnCentral() {
  // In the order they were made, which is the order Tab visits them; popups (the buttons' menus) stay.
  const QObjectList made = children();  // a copy: each move takes a child out of the list
  for (QObject* child : made) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget == Central || widget->isWindow()) continue;
    const QRect place = widget->geometry();
    const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    widget->setParent(Central);
    widget->setGeometry(place);
    widget->setHidden(hidden);
  }
}

void TForm1::CreateMenus() {
  const auto command = [this](const char* name) {
    QAction* action = findChild<QAction*>(QString::fromLatin1(name));
    Q_ASSERT(action != nullptr);
    return action;
  };
  const auto add = [this](TMenuName menu, const char* name, const QString& caption, const std::function<void()>& run,
                          const QKeySequence& keys = {}) {
    QAction* action = menus_[menu]->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) {
      action->setShortcut(keys);
      addAction(action);
    }
    connect(action, &QAction::triggered, this, [run] { Guarded(run); });
    return action;
  };
  static const char* const kTitles[] = {QT_TR_NOOP("&File"), QT_TR_NOOP("&Edit"), QT_TR_NOOP("&View"),
                                        QT_TR_NOOP("&Wallpack"), QT_TR_NOOP("&Help")};
  static const char* const kNames[] = {"FileMenu", "EditMenu", "ViewMenu", "WallpackBarMenu", "HelpMenu"};
  for (int i = mnFile; i <= mnHelp; ++i) {
    menus_[i] = menuBar()->addMenu(tr(kTitles[i]));
    menus_[i]->setObjectName(QString::fromLatin1(kNames[i]));
  }

  QMenu* file = menus_[mnFile];
  file->addAction(command("OpenAction"));
  QMenu* recent = file->addMenu(tr("Open &recent"));
  recent->setObjectName(QStringLiteral("RecentMenu"));
  connect(recent, &QMenu::aboutToShow, this, [this, recent] {
    // The device view's "Recent" list, as it shows it.
    FillRecentMenu();
    recent->clear();
    recent->addActions(DeviceView->RecentButton->menu()->actions());
  });
  file->addAction(command("PasteAction"));
  file->addSeparator();
  file->addAction(command("SaveAgainAction"));
  file->addAction(command("SaveAsAction"));
  file->addSeparator();
  file->addAction(AutoOrientAction);
  file->addAction(ColourManagementAction);
  add(mnFile, "PictureLimitAction", tr("&Largest picture..."), [this] { PictureLimitClick(); });
  file->addSeparator();
  file->addAction(command("CloseAction"));
  file->addAction(command("QuitAction"));

  QMenu* edit = menus_[mnEdit];
  edit->addAction(command("TurnAction"));
  edit->addAction(command("MirrorAction"));
  edit->addSeparator();
  add(mnEdit, "DeviceFileAction", tr("D&evice..."), [this] { ChooseDeviceFile(); });
  edit->addAction(DevicePanel->DesignDeviceAction);
  edit->addAction(DevicePanel->CalibrateAction);
  edit->addSeparator();
  add(mnEdit, "DefaultsAction", tr("&Defaults"), [this] { ResetToDefaults(); });

  QMenu* view = menus_[mnView];
  view->addAction(command("PreviousFrameAction"));
  view->addAction(command("NextFrameAction"));
  view->addSeparator();
  add(mnView, "CompareAction", tr("&Compare filters and methods..."), [this] { CompareClick(); });

  QMenu* wallpack = menus_[mnWallpack];
  add(mnWallpack, "MakeWallpackAction", tr("&Make Wallpack..."), [this] { Button2Click(); });
  wallpack->addAction(EditPackAction);
  wallpack->addAction(OpenProjectAction);

  add(
      mnHelp, "HelpAction", tr("&Window help"), [this] { HelpClick(); }, QKeySequence::HelpContents);
  add(mnHelp, "AboutAction", tr("&About"), [this] { AboutClick(); });
}

TForm1::~TForm1() = default;

// Setting a field's text raises its change handler at once; a failure there ends the caller's handler too.
void TForm1::SetWidthText(const std::string& text) {
  MaskEdit1->SetText(text);
  RethrowPendingException();
}

void TForm1::SetHeightText(const std::string& text) {
  MaskEdit2->SetText(text);
  RethrowPendingException();
}

// repaint paints before it returns, where update would only queue a paint event. A failure while
// painting is therefore already pending on the next line and can be passed to the caller.
void TForm1::RepaintPaintBox() {
  PaintBox1->repaint();
  RethrowPendingException();
}

void TForm1::WallpaperChanged() {
  Image2->SetPicture(ToQImage(converter_->Wallpaper()));
  Button4->setEnabled(!converter_->Wallpaper().Empty());
  for (TWindowPanel* panel : panels_) panel->Refresh(*converter_);
  ShowTitle();
  // A drag's quick preview is not the wallpaper; its release renders properly.
  if (wallpackEditor_ && !loadingFrame_ && !converter_->Dragging) wallpackEditor_->WindowRendered();
}

void TForm1::ToneChanged() {
  const TToneSettings tone = Adjust->Tone();
  // A new ground reads the picture again, and its warnings with it.
  if (tone.TransparentOnBackground != converter_->Tone.TransparentOnBackground) ClearWarnings();
  Guarded([this, &tone] { converter_->ToneChanged(tone); });
  Adjust->Refresh(*converter_);
}

void TForm1::RadioGroup1Clicked() {
  Adjust->ChooseDesignMethod(RadioGroup1->ItemIndex());
  Guarded([this] { converter_->RadioGroup1Click(RadioGroup1->ItemIndex()); });
}

void TForm1::DitherChanged() {
  RadioGroup1->SetItemIndex(Adjust->MoreMethodChosen() ? -1 : Adjust->DesignMethod());
  const TDitherMode mode = Adjust->DitherMode();
  const TDitherOptions options = Adjust->DitherOptions();
  if (mode == converter_->DitherMode && options == converter_->DitherOptions) return;
  Guarded([this, mode, &options] { converter_->DitherChanged(mode, options); });
}

void TForm1::LoadWarnings(const std::string& fileName, const std::vector<std::string>& warnings) {
  warningLines_.append(tr("Warning: %1: %2")
                           .arg(QFileInfo(QString::fromStdString(fileName)).fileName(),
                                QString::fromStdString(WarningSummary(warnings))));
  ShowWarnings();
}

void TForm1::ShowWarnings() {
  if (warningLines_.isEmpty()) {
    WarningLabel->clear();
    WarningLabel->setToolTip(QString());
    WarningLabel->hide();
    return;
  }
  QString text = warningLines_.front();
  if (warningLines_.size() == 2) text += tr(" (and 1 more file)");
  if (warningLines_.size() > 2) text += tr(" (and %1 more files)").arg(warningLines_.size() - 1);
  // As many lines as the text takes, up to three, standing on the paint box's foot.
  WarningLabel->setText(text);
  const int lines = 3 * WarningLabel->fontMetrics().lineSpacing() + 2 * WarningLabel->frameWidth();
  const int height = std::min(WarningLabel->heightForWidth(PaintBox1->width()), lines);
  WarningLabel->setGeometry(0, PaintBox1->height() - height, PaintBox1->width(), height);
  WarningLabel->setToolTip(warningLines_.join(QLatin1Char('\n')));
  WarningLabel->show();
  WarningLabel->raise();
}

void TForm1::ClearWarnings() {
  warningLines_.clear();
  ShowWarnings();
}

void TForm1::Button1Click() {
  // Needed although SetWallpackEditor disables the button, because Ctrl+O calls this method
  // directly.
  if (wallpackEditor_) return;
  const auto files = dialogs_.Execute(OpenPictureDialog1());
  if (!files || files->empty()) return;
  OpenFile(files->front());
}

void TForm1::OpenFile(const std::string& fileName) {
  ClearWarnings();
  {
    // A large picture takes a moment to decode: say so where the user looks.
    Status->ShowLoading(fileName);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TScopeExit restore([] { QApplication::restoreOverrideCursor(); });
    // The status line shows what is there afterwards, also when the load failed.
    const TScopeExit status([this] { ShowStatus(); });
    std::error_code error;
    const std::filesystem::file_status kind = std::filesystem::status(fileName, error);
    const bool large =
        !error && (!std::filesystem::is_regular_file(kind) ||
                   static_cast<std::int64_t>(std::filesystem::file_size(fileName, error)) >= BackgroundReadBytes);
    if (large) {
      std::optional<TConverter::TPictureRead> read = ReadInBackground(fileName);
      if (!read) return;  // cancelled: the picture shown stays
      converter_->ShowPicture(fileName, std::move(*read));
    } else {
      converter_->LoadPicture(fileName);
    }
  }
  // Pasted pictures live in a folder of the window's own, gone with it: not worth remembering.
  if (!pasteDir_ || !QString::fromStdString(fileName).startsWith(pasteDir_->path())) {
    TWindowSettings recent;
    recent.RecentFiles = recentFiles_;
    AddRecentFile(recent, fileName);
    recentFiles_ = recent.RecentFiles;
  }
  Stepper->SetFrames(0, TConverter::PictureFrameCount(fileName, converter_->PictureLimits()));
  ShowFrameStepper();
  ShowTitle();
  ShowStatus();
  History->Reset();
}

void TForm1::StepFrame(int step) {
  const int frame = std::clamp(ShownFrame() + step, 0, std::max(0, FrameCount() - 1));
  if (frame == ShownFrame() || converter_->LoadedFile().empty()) return;
  {
    const QScopedValueRollback loading(loadingFrame_, true);
    converter_->LoadPicture(converter_->LoadedFile(), frame);
  }
  Stepper->SetFrames(frame, FrameCount());
  ShowFrameStepper();
  ShowStatus();
  if (wallpackEditor_) wallpackEditor_->WindowRendered();
}

void TForm1::ShowFrameStepper() {
  // Between the status line and "Compare...": the line gives up the room while the stepper shows.
  Stepper->Place(Status->LeaveRoom(Stepper->Wanted() ? TFrameStepper::Width : 0));
  // Placed in the design's row: down to the foot of a window that grew.
  LayOutGrowth();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutGrowth();
}

void TForm1::LayOutGrowth() {
  using namespace WindowLayout;
  if (footRow_.empty()) return;  // still being built
  const int grownWidth = std::max(0, Central->width() - kClientWidth);
  const int grownHeight = std::max(0, Central->height() - kClientHeight - kStatusHeight);
  const int before = ViewSplitter->width();
  const int designWidth = kPreviewLeft - kAdjustLeft - kAdjustWidth + kPreviewWidth;
  ViewSplitter->setGeometry(kAdjustLeft + kAdjustWidth, 0, designWidth + grownWidth, kPanelHeight + grownHeight);
  // Widened from the design's size, the picture's pane opens with the room gained.
  if (before <= designWidth && ViewSplitter->width() > designWidth && ViewSplitter->sizes().value(0) == 0)
    ViewSplitter->setSizes({grownWidth, kPreviewWidth});
  Presets->move(kPresetsLeft + grownWidth, 0);
  // The foot row keeps to the foot and the right edge, its status text taking the width gained. A widget the status
  // line or the stepper placed again since stands where the design puts it; the others where the last growth did.
  for (auto& [widget, placed] : footRow_) {
    // The status text starts at the left edge; everything else of the row keeps its distance from the right one.
    const bool text = widget->x() == 0;
    const QRect design = widget->geometry() != placed ? widget->geometry()
                         : text ? placed.adjusted(0, -footShift_.height(), -footShift_.width(), -footShift_.height())
                                : placed.translated(-footShift_.width(), -footShift_.height());
    widget->setGeometry(text ? design.adjusted(0, grownHeight, grownWidth, grownHeight)
                             : design.translated(grownWidth, grownHeight));
    placed = widget->geometry();
  }
  footShift_ = QSize(grownWidth, grownHeight);
  if (converter_) DeviceView->Refresh(*converter_);
}

void TForm1::SetWallpackEditor(TGIFForm* editor) {
  if (editor && !wallpackEditor_) {
    shownFrameBefore_ = ShownFrame();
    frameCountBefore_ = FrameCount();
  } else if (!editor && wallpackEditor_) {
    Stepper->SetFrames(shownFrameBefore_, frameCountBefore_);
    ShowFrameStepper();
  }
  wallpackEditor_ = editor;
  fixedName_.clear();
  SetSettingsEnabled(true);
  Status->SetNoPictureText(editor ? tr("Choose a frame in the WallPack dialog to edit it here") : QString());
  ShowStatus();
  for (QWidget* command : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                           static_cast<QWidget*>(DeviceView->RecentButton)})
    command->setEnabled(editor == nullptr);
  for (QAction* command : {EditPackAction, OpenProjectAction}) command->setEnabled(editor == nullptr);
  setAcceptDrops(editor == nullptr);
}

void TForm1::SetSettingsEnabled(bool enabled) {
  if (enabled) {
    for (QWidget* control : settingsTurnedOff_) control->setEnabled(true);
    settingsTurnedOff_.clear();
    return;
  }
  // Those already off (a filter group a fitting turned off, "Compare..." without a wallpaper) stay off after.
  for (QWidget* control : std::initializer_list<QWidget*>{CB1, RG1, RadioGroup1, RadioGroup2, MaskEdit1, MaskEdit2,
                                                          GroupBox1, TurnButton, MirrorButton, Adjust, DevicePanel,
                                                          Presets, Status->CompareButton, Status->DefaultsButton})
    if (control->isEnabled()) {
      control->setEnabled(false);
      settingsTurnedOff_.push_back(control);
    }
}

void TForm1::ShowNoWallpackFrame() {
  fixedName_.clear();
  SetSettingsEnabled(true);
  Status->SetNoPictureText(tr("Choose a frame in the WallPack dialog to edit it here"));
  ClearWarnings();
  converter_->ShowWallpaperOnly(TBitmap());
  SetWallpaperVisible(false);
  Stepper->SetFrames(0, 1);
  ShowFrameStepper();
  ShowTitle();
  ShowStatus();
  History->Reset();
}

void TForm1::ShowWallpackFrame(const TWallpackFrame& frame) {
  if (frame.Fixed || frame.Source.empty()) {
    // Nothing to render it from: its wallpaper as the pack holds it, and no setting that would render.
    fixedName_ = frame.Source.empty()
                     ? tr("(from the pack)")
                     : tr("%1 (from the pack)").arg(QFileInfo(QFile::decodeName(frame.Source.c_str())).fileName());
    Status->SetNoPictureText(
        tr("Wallpaper from the pack, %1 x %2: its settings cannot change, as its source picture is not available")
            .arg(frame.Wallpaper.Width())
            .arg(frame.Wallpaper.Height()));
    ClearWarnings();
    converter_->ShowWallpaperOnly(frame.Wallpaper);
    SetWallpaperVisible(true);
    SetSettingsEnabled(false);
    Stepper->SetFrames(0, 1);
    ShowFrameStepper();
    ShowTitle();
    ShowStatus();
    History->Reset();
    return;
  }
  fixedName_.clear();
  SetSettingsEnabled(true);
  {
    const QScopedValueRollback loading(loadingFrame_, true);
    ClearWarnings();
    ApplySettings(WindowSettingsFor(frame.Settings, CurrentSettings()));
    converter_->LoadPicture(frame.Source, frame.SourceFrame);
    Stepper->SetFrames(frame.SourceFrame, TConverter::PictureFrameCount(frame.Source, converter_->PictureLimits()));
    if (frame.Settings.CropOrigin && converter_->FrameActive)
      converter_->MoveCropFrame(frame.Settings.CropOrigin->X - converter_->CropRect.Left,
                                frame.Settings.CropOrigin->Y - converter_->CropRect.Top);
  }
  SetWallpaperVisible(true);
  ShowFrameStepper();
  ShowTitle();
  ShowStatus();
  History->Reset();
}

QRect TForm1::PictureArea() const {
  QRect area(PaintBox1->mapToGlobal(QPoint(0, 0)), PaintBox1->size());
  if (PicturePane->isVisible() && PicturePane->width() > 0)
    area |= QRect(PicturePane->mapToGlobal(QPoint(0, 0)), PicturePane->size());
  return area;
}

std::optional<TConverter::TPictureRead> TForm1::ReadInBackground(const std::string& fileName) {
  using TRead = TConverter::TPictureRead;
  // The thread owns what it uses (the promise, the name, the settings as they are now): a cancelled read may
  // outlive this window.
  auto promise = std::make_shared<std::promise<TRead>>();
  std::future<TRead> read = promise->get_future();
  std::thread([promise, fileName, settings = converter_->ReadSettings()] {
    try {
      promise->set_value(TConverter::ReadPicture(fileName, settings));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }).detach();

  QProgressDialog progress(tr("Loading %1...").arg(QFileInfo(QFile::decodeName(fileName.c_str())).fileName()),
                           tr("Cancel"), 0, 0, this);
  progress.setWindowTitle(windowTitle());
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.hide();
  QElapsedTimer clock;
  clock.start();
  // Until the box shows, the window paints but takes no input; then the box is modal and offers Cancel.
  while (read.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    if (!progress.isVisible() && clock.elapsed() >= LoadQuietMilliseconds) {
      progress.show();
      if (OnLoadProgress) OnLoadProgress(progress);
    }
    QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (progress.wasCanceled()) return std::nullopt;
  }
  return read.get();  // raises what the read raised
}

void TForm1::Button4Click() {
  if (converter_->Wallpaper().Empty()) return;
  // Proposed: the picture's name with the kind last saved (a bitmap at first), in the picture's folder; a pasted
  // picture has none of its own, and the dialog opens where it was last left.
  TFileDialogSettings dialog = SavePictureDialog1();
  const QFileInfo picture(QFile::decodeName(converter_->LoadedFile().c_str()));
  const QString kind =
      lastSaved_.empty() ? QStringLiteral("bmp") : QFileInfo(QFile::decodeName(lastSaved_.c_str())).suffix().toLower();
  dialog.FileName = QFile::encodeName(picture.completeBaseName() + QLatin1Char('.') + kind).toStdString();
  if (!converter_->LoadedFile().empty() &&
      !(pasteDir_ && picture.absolutePath() == QDir(pasteDir_->path()).absolutePath())) {
    dialog.Folder = QFile::encodeName(picture.absolutePath()).toStdString();
    dialog.FolderFirst = true;
  }
  for (;;) {
    const auto files = dialogs_.Execute(dialog);
    if (!files || files->empty()) return;
    // The kind is checked before anything is written; a name without an extension becomes a bitmap's.
    const std::string name = WallpaperSaveName(files->front());
    if (!WallpaperFileKind(name)) {
      // Refused: said, then asked again with the name as typed.
      try {
        CheckedWallpaperFileKind(name);
      } catch (...) {
        ShowException(std::current_exception());
      }
      const QFileInfo typed(QFile::decodeName(name.c_str()));
      dialog.Folder = QFile::encodeName(typed.absolutePath()).toStdString();
      dialog.FileName = QFile::encodeName(typed.fileName()).toStdString();
      dialog.FolderFirst = true;
      continue;
    }
    converter_->SaveWallpaper(name);
    lastSaved_ = name;
    const QFileInfo saved(QFile::decodeName(name.c_str()));
    Status->ShowNotice(tr("Saved %1 in %2").arg(saved.fileName(), QDir::toNativeSeparators(saved.absolutePath())),
                       *converter_);
    return;
  }
}

void TForm1::SaveAgain() {
  if (converter_->Wallpaper().Empty()) return;
  if (lastSaved_.empty()) return Button4Click();
  converter_->SaveWallpaper(lastSaved_);
  const QFileInfo saved(QFile::decodeName(lastSaved_.c_str()));
  Status->ShowNotice(tr("Saved %1 again, replacing the file in %2")
                         .arg(saved.fileName(), QDir::toNativeSeparators(saved.absolutePath())),
                     *converter_);
}

void TForm1::Button2Click() {
  if (wallpackEditor_) return;
  const auto files = dialogs_.Execute(OpenPictureDialog1());
  if (!files) return;
  MakeWallpackFrom(*files);
}

void TForm1::MakeWallpackFrom(const std::vector<std::string>& fileNames) {
  ClearWarnings();
  // Owned here for the one click and destroyed whatever MakeWallpack does.
  if (wallpackEditor_) return;
  const TScopeExit history([this, aside = std::make_shared<TUndoStack<TWindowEdit>>(History->SetAside())] {
    History->PutBack(std::move(*aside));
  });
  TGIFForm dialog(this, dialogs_);
  dialog.SetWindow(this);
  if (OnWallpackDialog) OnWallpackDialog(dialog);
  try {
    converter_->MakeWallpack(dialog, fileNames);
  } catch (...) {
    // "Stop" on a file that could not be read: its box named it already.
    if (!dialog.StoppedOnBadFile()) throw;
  }
  ShowFrameStepper();
  ShowTitle();
  ShowStatus();
}

void TForm1::EditWallpackClick(TWallpackSource source) {
  if (wallpackEditor_) return;
  const auto files = dialogs_.Execute(source == wsPack ? OpenWallpackDialog() : OpenProjectDialog());
  if (!files || files->empty()) return;
  EditWallpack(files->front(), source);
}

void TForm1::EditWallpack(const std::string& fileName, TWallpackSource source) {
  if (wallpackEditor_) return;
  // Choosing a frame in the editor clears the notice of the picture shown; it comes back with the picture.
  const QStringList warnings = warningLines_;
  TGIFForm dialog(this, dialogs_);
  dialog.SetWindow(this);
  if (OnWallpackDialog) OnWallpackDialog(dialog);
  source == wsPack ? dialog.OpenPack(fileName) : dialog.OpenProject(fileName);
  {
    const TScopeExit putBack([this, &warnings, aside = std::make_shared<TUndoStack<TWindowEdit>>(History->SetAside())] {
      History->PutBack(std::move(*aside));
      warningLines_ = warnings;
      ShowWarnings();
      ShowFrameStepper();
      ShowTitle();
      ShowStatus();
    });
    converter_->EditWallpack(dialog);
  }
}

// Takes the local files and leaves out web addresses and the like. encodeName gives the name in
// the file system's own bytes, the form the loading code uses; decodeName is the way back when a
// name is displayed.
std::vector<std::string> TForm1::LocalFiles(const QMimeData& data) {
  std::vector<std::string> files;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return files;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without local files is not accepted here, so Qt sends no drop for it.
  if (!LocalFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = LocalFiles(*event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  // Several files, a drop on "Make Wallpack" or with Ctrl (or Shift) held make a wallpack; one file opens.
  const bool onWallpack = Button2->rect().contains(Button2->mapFrom(this, event->position().toPoint()));
  const bool modifier = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  // Queued: the drag's own event loop ends before a dialog can run.
  QTimer::singleShot(0, this, [this, files, pack = files.size() > 1 || onWallpack || modifier] {
    Guarded([&] { pack ? MakeWallpackFrom(files) : OpenFile(files.front()); });
  });
}

void TForm1::PasteClipboard() {
  if (wallpackEditor_) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return;
  if (const std::vector<std::string> files = LocalFiles(*data); !files.empty()) return OpenFile(files.front());
  if (!data->hasImage()) return;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) return;
  if (!pasteDir_) pasteDir_ = std::make_unique<QTemporaryDir>();
  const QString path = pasteDir_->filePath(QStringLiteral("Pasted picture %1.png").arg(++pastes_));
  if (!pasteDir_->isValid() || !image.save(path, "PNG"))
    throw EWriteError(tr("Cannot keep the pasted picture: %1").arg(pasteDir_->errorString()).toStdString());
  OpenFile(QFile::encodeName(path).toStdString());
}

// Moves the crop frame by 1, or by 10 with Shift: Shift+Left gives dx = -10. Returns true only
// when the key was used, that is for an arrow key while the frame is active.
bool TForm1::PaintBoxKey(QKeyEvent& event) {
  const int step = event.modifiers() & Qt::ShiftModifier ? 10 : 1;
  int dx = 0, dy = 0;
  switch (event.key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    default: return false;
  }
  if (!converter_->FrameActive) return false;
  Guarded([&] { converter_->MoveCropFrame(dx, dy); });
  ShowStatus();
  return true;
}

void TForm1::ShowTitle() {
  const QString design = QStringLiteral("Korvana Wallpaper Converter 1.0");
  const std::string& file = converter_->LoadedFile();
  if (!fixedName_.isEmpty()) return setWindowTitle(fixedName_ + QStringLiteral(" - ") + design);
  setWindowTitle(file.empty() ? design
                              : QFileInfo(QFile::decodeName(file.c_str())).fileName() + QStringLiteral(" - ") + design);
}

void TForm1::ShowStatus() { Status->ShowState(*converter_); }

void TForm1::FillRecentMenu() {
  QMenu* menu = DeviceView->RecentButton->menu();
  menu->clear();
  if (recentFiles_.empty()) menu->addAction(tr("No recent files"))->setEnabled(false);
  for (const std::string& file : recentFiles_) {
    QAction* action = menu->addAction(QFile::decodeName(file.c_str()));
    connect(action, &QAction::triggered, this, [this, file] { Guarded([&] { OpenFile(file); }); });
  }
}

void TForm1::UseSettings(std::unique_ptr<TSettingsStore> store) {
  store_ = std::move(store);
  if (!store_) return;
  std::string deviceProblem;
  const TWindowSettings settings = LoadWindowSettings(*store_, &deviceProblem);
  ApplySettings(settings);
  if (!deviceProblem.empty()) {
    warningLines_.append(tr("Warning: %1").arg(QString::fromStdString(deviceProblem)));
    ShowWarnings();
  }
  dialogs_.Folders = settings.Folders;
  recentFiles_ = settings.RecentFiles;
  if (const auto geometry = store_->Read("window/geometry"))
    restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)));
}

void TForm1::SaveSettings() {
  if (!store_) return;
  SaveWindowSettings(*store_, CurrentSettings());
  store_->Write("window/geometry", saveGeometry().toBase64().toStdString());
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (wallpackEditor_) {
    // The wallpack editor runs on the stack of "Make Wallpack": it is closed first (asking for its unsaved edits),
    // then the window closes; it stays open, and the window too, when the user cancels.
    event->ignore();
    if (wallpackEditor_->isVisible()) wallpackEditor_->reject();  // hidden: closed already, its loop not yet ended
    if (!wallpackEditor_->isVisible()) QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  Guarded([this] { SaveSettings(); });
  QWidget::closeEvent(event);
}

TWindowEdit TForm1::ReadEdit() const {
  TWindowEdit edit{EditedPart(CurrentSettings()), std::nullopt};
  if (converter_->FrameActive) edit.CropOrigin = TPoint{converter_->CropRect.Left, converter_->CropRect.Top};
  return edit;
}

void TForm1::ApplyEdit(const TWindowEdit& edit) {
  TWindowSettings settings = edit.Settings;
  const TWindowSettings now = CurrentSettings();
  settings.Zoom = now.Zoom;
  settings.Grid = now.Grid;
  settings.Seen = now.Seen;
  settings.Folders = now.Folders;
  settings.RecentFiles = now.RecentFiles;
  settings.Presets = now.Presets;
  ApplySettings(settings);
  if (edit.CropOrigin && converter_->FrameActive)
    Guarded([this, &edit] {
      converter_->MoveCropFrame(edit.CropOrigin->X - converter_->CropRect.Left,
                                edit.CropOrigin->Y - converter_->CropRect.Top);
    });
  ShowStatus();
}

TWindowSettings TForm1::CurrentSettings() const {
  TWindowSettings settings;
  TRenderSettings& render = settings.Render;
  render.WallWidth = converter_->ReadWallWidth();
  render.WallHeight = converter_->ReadWallHeight();
  render.KeepProportions = CB1->isChecked();
  render.Fitting = RG1->ItemIndex();
  render.Filter = RadioGroup2->ItemIndex();
  render.Rotate = converter_->Rotate;
  render.Mirror = converter_->Mirror;
  const TDeviceProfile& device = converter_->Device;
  render.Device = device;
  for (std::size_t i = 0; i < device.GreyCount(); ++i)
    if (P[i]->BevelInner() == bvLowered) render.BackgroundLevel = device.Greys[i];
  for (const TWindowPanel* panel : panels_) panel->SettingsOut(settings);
  settings.Reading = {AutoOrientAction->isChecked(), ColourManagementAction->isChecked()};
  // The design's share (the picture's pane closed) is no state to remember.
  if (ViewSplitter->sizes().value(0) > 0) settings.Splitter = ViewSplitter->saveState().toBase64().toStdString();
  settings.MaxPixels = converter_->PictureLimits().MaxPixels;
  settings.Folders = dialogs_.Folders;
  settings.RecentFiles = recentFiles_;
  return settings;
}

void TForm1::ApplySettings(const TWindowSettings& settings) {
  // Each control only where it differs, so that an empty store raises no handler at all.
  const auto twoDigits = [](int value) { return std::to_string(value); };
  const TRenderSettings& render = settings.Render;
  // First: the sizes and the swatch are the device's.
  if (converter_->Device != render.Device || DevicePanel->File() != settings.DeviceFile)
    ApplyDevice(render.Device, settings.DeviceFile);
  if (converter_->ReadWallWidth() != render.WallWidth) SetWidthText(twoDigits(render.WallWidth));
  if (converter_->ReadWallHeight() != render.WallHeight) SetHeightText(twoDigits(render.WallHeight));
  if (CB1->isChecked() != render.KeepProportions) CB1->setChecked(render.KeepProportions);
  if (RG1->ItemIndex() != render.Fitting) ChooseItem(*RG1, render.Fitting);
  if (RadioGroup2->ItemIndex() != render.Filter) ChooseItem(*RadioGroup2, render.Filter);
  if (converter_->Rotate != render.Rotate || converter_->Mirror != render.Mirror)
    Guarded([this, &render] { converter_->SetTurn(render.Rotate, render.Mirror); });
  const int swatch = settings.BackgroundSwatch();
  if (P[swatch]->BevelInner() != bvLowered) SwatchMouseUp(swatch);
  for (TWindowPanel* panel : panels_) panel->SettingsIn(settings);
  if (AutoOrientAction->isChecked() != settings.Reading.AutoOrient)
    AutoOrientAction->setChecked(settings.Reading.AutoOrient);
  if (ColourManagementAction->isChecked() != settings.Reading.ColourManagement)
    ColourManagementAction->setChecked(settings.Reading.ColourManagement);
  if (settings.Splitter.empty()) {
    if (ViewSplitter->sizes().value(0) > 0) ViewSplitter->setSizes({0, ViewSplitter->width()});
  } else {
    ViewSplitter->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(settings.Splitter)));
  }
  if (converter_->PictureLimits().MaxPixels != settings.MaxPixels) {
    TPictureLimits limits = converter_->PictureLimits();
    limits.MaxPixels = settings.MaxPixels;
    converter_->SetPictureLimits(limits);
  }
}

void TForm1::CompareClick() {
  if (converter_->Wallpaper().Empty()) return;
  std::vector<TComparisonTile> tiles;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TScopeExit restore([] { QApplication::restoreOverrideCursor(); });
    tiles = converter_->RenderComparison();
  }
  TCompareForm sheet(this, tiles, RadioGroup2->ItemIndex(), Adjust->DitherMode());
  sheet.OnChoose = [this](int filter, TDitherMode mode) { ChooseFilterAndMethod(filter, mode); };
  if (OnCompareDialog) OnCompareDialog(sheet);
  sheet.exec();
}

void TForm1::ChooseFilterAndMethod(int filter, TDitherMode mode) {
  if (filter >= 0 && filter != RadioGroup2->ItemIndex()) ChooseItem(*RadioGroup2, filter);
  const int item = DitherPlaceItem(mode);
  switch (DitherMethodOf(mode).Place) {
    case dpDesignGroup:
      if (Adjust->MoreMethodChosen() || RadioGroup1->ItemIndex() != item) ChooseItem(*RadioGroup1, item);
      break;
    case dpMoreMethods: Adjust->MethodCombo->setCurrentIndex(item + 1); break;
  }
}

void TForm1::ResetToDefaults() {
  TWindowSettings defaults;
  defaults.Folders = dialogs_.Folders;
  defaults.RecentFiles = recentFiles_;
  defaults.Presets = Presets->Saved();
  ApplySettings(defaults);
}

void TForm1::ApplyPreset(const TRenderSettings& preset) {
  TWindowSettings settings = CurrentSettings();
  ::ApplyPreset(preset, settings.Render);
  settings.ChooseDitherMode(settings.Render.DitherMode);
  ApplySettings(settings);
}

// Each acts on the picture as it is shown: a quarter more clockwise; a mirror of the turned picture, which is the
// picture mirrored first and turned the other way round. Ctrl+R and Ctrl+M reach them while the buttons are off (a
// fixed wallpack frame shown): nothing turns then.
void TForm1::TurnClick() {
  if (TurnButton->isEnabled()) converter_->SetTurn((converter_->Rotate + 90) % 360, converter_->Mirror);
}
void TForm1::MirrorClick() {
  if (MirrorButton->isEnabled()) converter_->SetTurn((360 - converter_->Rotate) % 360, !converter_->Mirror);
}

void TForm1::Image3Click() {
  if (OpenUrl && !logoAddress_.isEmpty()) OpenUrl(logoAddress_);
}

void TForm1::HelpClick() {
  TTextDialog dialog(this, tr("Korvana Wallpaper Converter: the window"), WindowHelpMarkdown(),
                     TTextDialog::tfMarkdown);
  dialog.setObjectName(QStringLiteral("HelpDialog"));
  if (OnTextDialog) OnTextDialog(dialog);
  dialog.exec();
}

void TForm1::AboutClick() {
  TTextDialog dialog(this, tr("About Korvana Wallpaper Converter"), AboutHtml(), TTextDialog::tfHtml);
  dialog.setObjectName(QStringLiteral("AboutDialog"));
  if (OnTextDialog) OnTextDialog(dialog);
  dialog.exec();
}

void TForm1::PictureLimitClick() {
  constexpr std::int64_t kMillion = 1000000;
  const int most = static_cast<int>(TBitmap::MaxPixels / kMillion);
  const int shown = static_cast<int>(
      std::clamp<std::int64_t>((converter_->PictureLimits().MaxPixels + kMillion / 2) / kMillion, 1, most));
  const std::optional<int> chosen = AskPictureLimit ? AskPictureLimit(shown, most) : std::nullopt;
  // The same figure again keeps the limit as it is (the default is no whole number of millions).
  if (!chosen || *chosen == shown) return;
  TPictureLimits limits = converter_->PictureLimits();
  limits.MaxPixels = std::clamp<std::int64_t>(*chosen, 1, most) * kMillion;
  converter_->SetPictureLimits(limits);
}

void TForm1::SetLogoAddress(const QUrl& address) {
  logoAddress_ = address;
  if (address.isEmpty()) {
    Image3->unsetCursor();
    Image3->setToolTip(QString());
  } else {
    Image3->setCursor(Qt::PointingHandCursor);
    Image3->setToolTip(tr("Open %1").arg(address.toDisplayString()));
  }
}

void TForm1::SwatchMouseUp(int swatch) {
  for (int i = 0; i < static_cast<int>(MaxDeviceGreys); ++i) P[i]->SetBevelInner(i == swatch ? bvLowered : bvNone);
  // On a new ground grey the picture is read again, and its warnings with it.
  const TDeviceProfile& device = converter_->Device;
  if (converter_->Tone.TransparentOnBackground && swatch >= 0 && swatch < static_cast<int>(device.GreyCount()) &&
      device.Greys[static_cast<std::size_t>(swatch)] != converter_->BackgroundLevel)
    ClearWarnings();
  Guarded([this, swatch] { converter_->SwatchMouseUp(swatch); });
}

void TForm1::ChooseDeviceFile() {
  const auto files = dialogs_.Execute(OpenDeviceDialog());
  if (!files || files->empty()) return;
  UseDeviceFile(files->front());
}

void TForm1::UseDeviceFile(const std::string& file) {
  // A file that cannot be read is refused with its message; the device stays.
  ApplyDevice(ReadDeviceFile(file), file);
}

std::optional<std::string> TForm1::AskSaveInPictureFolder(const TFileDialogSettings& dialog) {
  TFileDialogSettings settings = dialog;
  if (const auto it = dialogs_.Folders.find(OpenPictureDialog1().Name); it != dialogs_.Folders.end())
    settings.Folder = it->second;
  const auto files = dialogs_.Execute(settings);
  if (!files || files->empty()) return std::nullopt;
  return files->front();
}

void TForm1::CalibrateClick() {
  TCalibrateForm form(this, converter_->Device);
  form.OnSavePack = [this, &form] {
    if (const auto file = AskSaveInPictureFolder(SaveCalibrationDialog())) SaveCalibrationPack(form.Device(), *file);
  };
  form.OnSaveProfile = [this, &form](const std::vector<int>& matches) {
    // Refused matches are refused before a file is asked for.
    const TDeviceProfile profile = CalibratedDevice(form.Device(), matches);
    const auto file = AskSaveInPictureFolder(SaveDeviceDialog());
    if (!file) return false;
    WriteDeviceFile(*file, profile);
    UseDeviceFile(*file);
    return true;
  };
  if (OnCalibrateDialog) OnCalibrateDialog(form);
  form.exec();
}

void TForm1::ApplyDevice(const TDeviceProfile& device, const std::string& file) {
  DevicePanel->SetFile(file);
  converter_->ChooseDevice(device);
  // The masks take the device's digit places; the texts stay, held to the device already.
  for (TMaskEdit* edit : {MaskEdit1, MaskEdit2}) {
    const QSignalBlocker blocker(edit);
    edit->SetDigits(device.SizeDigits());
  }
  ShowSwatches();
  DevicePanel->Refresh(*converter_);
}

void TForm1::ShowSwatches() {
  const TDeviceProfile& device = converter_->Device;
  const int count = static_cast<int>(device.GreyCount());
  // The design's four in their 2 x 2 places, 25 pixels a side and 7 apart; more greys in a 3 x 3 or 4 x 4 grid of
  // the same 57-pixel square.
  const int columns = count <= 4 ? 2 : count <= 9 ? 3 : 4;
  const int gap = columns == 2 ? 7 : 3;
  const int side = (57 - gap * (columns - 1)) / columns;
  const int chosen = device.GreyIndex(converter_->BackgroundLevel);
  for (int i = 0; i < static_cast<int>(MaxDeviceGreys); ++i) {
    if (i >= count) {
      P[i]->hide();
      continue;
    }
    const int grey = device.Greys[static_cast<std::size_t>(i)];
    P[i]->SetColour(QColor(grey, grey, grey));
    P[i]->setGeometry(8 + (i % columns) * (side + gap), 16 + (i / columns) * (side + gap), side, side);
    P[i]->SetBevelInner(i == chosen ? bvLowered : bvNone);
    P[i]->show();
  }
}
