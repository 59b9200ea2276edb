// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Unit1.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

#include "KorvanaVersion.h"
#include "app/Application.h"
#include "app/CompareDialog.h"
#include "app/Logo.h"
#include "app/QtBridge.h"
#include "app/Unit2.h"
#include "converter/DevicePreview.h"
#include "converter/WallpackEditor.h"
#include "converter/WallpaperFile.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/ScopeExit.h"

#ifndef KORVANA_LOGO_URL
#define KORVANA_LOGO_URL "https://example.org/korvana"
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
  font.setPixelSize(11);
  return font;
}

namespace {

// Positions are pixels at 96 pixels per inch, as designed; the client area is sized to hold every control: the
// design's 473 x 345 and the "Adjust" group right of them.
constexpr int kAdjustLeft = 480;
constexpr int kAdjustWidth = 200;
// "Device view": room for the largest wallpaper at 3x (288 x 276) below its zoom and grid controls.
constexpr int kPreviewLeft = kAdjustLeft + kAdjustWidth + 8;
constexpr int kPreviewWidth = 304;
constexpr int kPreviewAreaTop = 46;
constexpr int kClientWidth = kPreviewLeft + kPreviewWidth + 8;
constexpr int kClientHeight = 345;
// The status line, below the design's client area.
constexpr int kStatusHeight = 28;

// A labelled horizontal slider of the "Adjust" group: its name at (8, top), its value right-aligned on the same
// line, the slider below.
QSlider* AdjustSlider(QGroupBox* group, const char* name, const QString& caption, int top, int minimum, int maximum,
                      int value, QLabel*& valueLabel) {
  auto* label = new QLabel(caption, group);
  label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
  label->setGeometry(8, top, 100, 13);
  valueLabel = new QLabel(group);
  valueLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
  valueLabel->setGeometry(kAdjustWidth - 58, top, 50, 13);
  valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* slider = new QSlider(Qt::Horizontal, group);
  slider->setObjectName(QString::fromLatin1(name) + QStringLiteral("Slider"));
  slider->setGeometry(8, top + 15, kAdjustWidth - 16, 20);
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  return slider;
}

// Chooses a radio group's item as a click would, running the group's handler.
void ChooseItem(TRadioGroup& group, int index) {
  group.SetItemIndex(index);
  if (group.OnClick) group.OnClick();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  dialogs_.Inner = std::make_unique<TQtFileDialogRunner>();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Korvana Wallpaper Converter " KORVANA_VERSION));
  setFont(WindowFont());
  move(189, 264);
  setFixedSize(kClientWidth, kClientHeight + kStatusHeight);
  setAcceptDrops(true);

  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

  PaintBox1 = new TPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox1->setGeometry(0, 0, 249, 281);

  Image2 = new TImage(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(264, 0, 96, 92);

  Button1 = new QPushButton(QStringLiteral("Open"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(8, 288, 97, 25);
  Button2 = new QPushButton(QStringLiteral("Make Wallpack"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(8, 317, 97, 25);
  WallpackMenu = new QMenu(this);
  WallpackMenu->setObjectName(QStringLiteral("WallpackMenu"));
  EditPackAction = WallpackMenu->addAction(QStringLiteral("Edit a wallpack..."));
  EditPackAction->setObjectName(QStringLiteral("EditPackAction"));
  EditPackAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  OpenProjectAction = WallpackMenu->addAction(QStringLiteral("Open a wallpack project..."));
  OpenProjectAction->setObjectName(QStringLiteral("OpenProjectAction"));
  OpenProjectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  // Added to the window too, so that the keys work while the menu is closed.
  addAction(EditPackAction);
  addAction(OpenProjectAction);
  Button2->setContextMenuPolicy(Qt::CustomContextMenu);
  Button2->setToolTip(
      QStringLiteral("Convert pictures into one wallpack GIF\nRight-click: Edit a wallpack... (Ctrl+Shift+W), Open a "
                     "wallpack project... (Ctrl+Shift+P)"));
  Button4 = new QPushButton(QStringLiteral("Save"), this);
  Button4->setObjectName(QStringLiteral("Button4"));
  Button4->setGeometry(264, 96, 75, 25);
  // Until there is a wallpaper there is nothing to save.
  Button4->setEnabled(false);

  CB1 = new QCheckBox(QStringLiteral("Keep proportions"), this);
  CB1->setObjectName(QStringLiteral("CB1"));
  CB1->setGeometry(256, 128, 105, 17);
  CB1->setChecked(true);

  RG1 = new TRadioGroup(QStringLiteral("Fitting"), {"Fit width", "Fit height", "Custom Fit"}, this);
  RG1->setObjectName(QStringLiteral("RG1"));
  RG1->setGeometry(256, 144, 105, 65);
  RG1->SetItemIndex(0);

  RadioGroup1 =
      new TRadioGroup(QStringLiteral("Dithering Method"),
                      {"Nearest", "FloydSteinberg", "Stucki", "Sierra", "JaJuNI", "SteveArche", "Burkes"}, this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setGeometry(256, 216, 105, 129);
  RadioGroup1->SetItemIndex(1);

  RadioGroup2 = new TRadioGroup(QStringLiteral("ResampleFilter"),
                                {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"}, this);
  RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
  RadioGroup2->setGeometry(368, 216, 105, 129);
  RadioGroup2->SetItemIndex(5);

  Label1 = new QLabel(QStringLiteral("Wall Width:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(378, 152, 55, 13);
  Label2 = new QLabel(QStringLiteral("Wall Height:"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(378, 176, 58, 13);

  MaskEdit1 = new TMaskEdit(QStringLiteral("96"), this);
  MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
  MaskEdit1->setGeometry(440, 148, 25, 21);
  MaskEdit2 = new TMaskEdit(QStringLiteral("92"), this);
  MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
  MaskEdit2->setGeometry(440, 172, 25, 21);

  GroupBox1 = new TGroupBox(QStringLiteral("Background"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(368, 0, 73, 81);
  struct Swatch {
    const char* name;
    QColor colour;
    int left, top;
  };
  const Swatch swatches[4] = {{"P0", QColor(0, 0, 0), 8, 16},
                              {"P1", QColor(128, 128, 128), 40, 16},
                              {"P2", QColor(192, 192, 192), 8, 48},
                              {"P3", QColor(255, 255, 255), 40, 48}};
  for (int i = 0; i < 4; ++i) {
    P[i] = new TPanel(swatches[i].colour, GroupBox1);
    P[i]->setObjectName(QString::fromLatin1(swatches[i].name));
    P[i]->setGeometry(swatches[i].left, swatches[i].top, 25, 25);
    P[i]->OnMouseUp = [this, i](TMouseButton, int, int) { SwatchMouseUp(i); };
  }
  P[0]->SetBevelInner(bvLowered);

  Image3 = new TImage(this);
  Image3->setObjectName(QStringLiteral("Image3"));
  Image3->setGeometry(136, 296, 96, 40);
  Image3->setCursor(Qt::PointingHandCursor);
  Image3->OnClick = [this] { Image3Click(); };

  AdjustBox = new TGroupBox(QStringLiteral("Adjust"), this);
  AdjustBox->setObjectName(QStringLiteral("AdjustBox"));
  AdjustBox->setGeometry(kAdjustLeft, 0, kAdjustWidth, 330);
  BrightnessSlider = AdjustSlider(AdjustBox, "Brightness", QStringLiteral("Brightness"), 18, TToneSettings::MinLevel,
                                  TToneSettings::MaxLevel, 0, BrightnessValue);
  ContrastSlider = AdjustSlider(AdjustBox, "Contrast", QStringLiteral("Contrast"), 58, TToneSettings::MinLevel,
                                TToneSettings::MaxLevel, 0, ContrastValue);
  GammaSlider = AdjustSlider(AdjustBox, "Gamma", QStringLiteral("Gamma"), 98, 20, 500, 100, GammaValue);
  AutoButton = new QPushButton(QStringLiteral("Auto"), AdjustBox);
  AutoButton->setObjectName(QStringLiteral("AutoButton"));
  AutoButton->setCheckable(true);
  AutoButton->setGeometry(8, 142, 75, 25);
  ResetButton = new QPushButton(QStringLiteral("Reset"), AdjustBox);
  ResetButton->setObjectName(QStringLiteral("ResetButton"));
  ResetButton->setGeometry(kAdjustWidth - 83, 142, 75, 25);
  LuminanceCheck = new QCheckBox(QStringLiteral("Grey by luminance"), AdjustBox);
  LuminanceCheck->setObjectName(QStringLiteral("LuminanceCheck"));
  LuminanceCheck->setGeometry(8, 176, kAdjustWidth - 16, 17);
  GroundCheck = new QCheckBox(QStringLiteral("Transparency on background"), AdjustBox);
  GroundCheck->setObjectName(QStringLiteral("GroundCheck"));
  GroundCheck->setGeometry(8, 198, kAdjustWidth - 16, 17);
  auto* methodLabel = new QLabel(QStringLiteral("More methods"), AdjustBox);
  methodLabel->setObjectName(QStringLiteral("MethodLabel"));
  methodLabel->setGeometry(8, 224, kAdjustWidth - 16, 13);
  MethodCombo = new QComboBox(AdjustBox);
  MethodCombo->setObjectName(QStringLiteral("MethodCombo"));
  MethodCombo->addItems({QStringLiteral("Design's choice"), QStringLiteral("Atkinson"),
                         QStringLiteral("Sierra (two rows)"), QStringLiteral("Sierra Lite"),
                         QStringLiteral("Bayer 4 x 4"), QStringLiteral("Bayer 8 x 8")});
  MethodCombo->setGeometry(8, 239, kAdjustWidth - 16, 22);
  StrengthSlider = AdjustSlider(AdjustBox, "Strength", QStringLiteral("Strength"), 268, 0, 100, 100, StrengthValue);
  LinearCheck = new QCheckBox(QStringLiteral("Linear light"), AdjustBox);
  LinearCheck->setObjectName(QStringLiteral("LinearCheck"));
  LinearCheck->setGeometry(8, 306, kAdjustWidth - 16, 17);

  PreviewBox = new TGroupBox(QStringLiteral("Device view"), this);
  PreviewBox->setObjectName(QStringLiteral("PreviewBox"));
  PreviewBox->setGeometry(kPreviewLeft, 0, kPreviewWidth, 330);
  ZoomCombo = new QComboBox(PreviewBox);
  ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
  ZoomCombo->addItems(
      {QStringLiteral("Fit"), QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("3x"), QStringLiteral("4x")});
  ZoomCombo->setGeometry(8, 18, 56, 22);
  GridCheck = new QCheckBox(QStringLiteral("Pixel grid"), PreviewBox);
  GridCheck->setObjectName(QStringLiteral("GridCheck"));
  GridCheck->setGeometry(72, 20, 76, 17);
  RecentButton = new QToolButton(PreviewBox);
  RecentButton->setObjectName(QStringLiteral("RecentButton"));
  RecentButton->setText(QStringLiteral("Recent"));
  RecentButton->setPopupMode(QToolButton::InstantPopup);
  RecentButton->setMenu(new QMenu(RecentButton));
  RecentButton->setGeometry(kPreviewWidth - 80, 18, 72, 22);
  connect(RecentButton->menu(), &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });

  PreviewArea = new QScrollArea(PreviewBox);
  PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
  PreviewArea->setFrameShape(QFrame::NoFrame);
  PreviewArea->setAlignment(Qt::AlignCenter);
  PreviewArea->setGeometry(8, kPreviewAreaTop, kPreviewWidth - 16, 330 - kPreviewAreaTop - 8);
  PreviewImage = new TImage(nullptr);
  PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
  PreviewImage->resize(0, 0);
  PreviewArea->setWidget(PreviewImage);
  connect(ZoomCombo, &QComboBox::currentIndexChanged, this, [this] { ShowPreview(); });
  connect(GridCheck, &QCheckBox::toggled, this, [this] { ShowPreview(); });

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setGeometry(0, kClientHeight + 2, kClientWidth - 176, kStatusHeight - 4);
  CompareButton = new QPushButton(QStringLiteral("Compare..."), this);
  CompareButton->setObjectName(QStringLiteral("CompareButton"));
  CompareButton->setToolTip(QStringLiteral("Every filter with every dithering method; click one to use it"));
  CompareButton->setGeometry(kClientWidth - 168, kClientHeight + 2, 78, kStatusHeight - 4);
  CompareButton->setEnabled(false);
  connect(CompareButton, &QPushButton::clicked, this, [this] { Guarded([this] { CompareClick(); }); });
  DefaultsButton = new QPushButton(QStringLiteral("Defaults"), this);
  DefaultsButton->setObjectName(QStringLiteral("DefaultsButton"));
  DefaultsButton->setToolTip(QStringLiteral("Every setting back to its default"));
  DefaultsButton->setGeometry(kClientWidth - 84, kClientHeight + 2, 78, kStatusHeight - 4);
  connect(DefaultsButton, &QPushButton::clicked, this, [this] { ResetToDefaults(); });
  StatusLabel->setIndent(8);
  StatusLabel->setFrameShape(QFrame::StyledPanel);
  StatusLabel->setFrameShadow(QFrame::Sunken);

  PrevFrameButton = new QToolButton(this);
  PrevFrameButton->setObjectName(QStringLiteral("PrevFrameButton"));
  PrevFrameButton->setText(QStringLiteral("<"));
  PrevFrameButton->setToolTip(QStringLiteral("The frame before (Page Up)"));
  FrameLabel = new QLabel(this);
  FrameLabel->setObjectName(QStringLiteral("FrameLabel"));
  FrameLabel->setAlignment(Qt::AlignCenter);
  NextFrameButton = new QToolButton(this);
  NextFrameButton->setObjectName(QStringLiteral("NextFrameButton"));
  NextFrameButton->setText(QStringLiteral(">"));
  NextFrameButton->setToolTip(QStringLiteral("The frame after (Page Down)"));
  connect(PrevFrameButton, &QToolButton::clicked, this, [this] { Guarded([this] { StepFrame(-1); }); });
  connect(NextFrameButton, &QToolButton::clicked, this, [this] { Guarded([this] { StepFrame(1); }); });
  ShowFrameStepper();

  WarningLabel = new QLabel(this);
  WarningLabel->setObjectName(QStringLiteral("WarningLabel"));
  WarningLabel->setWordWrap(true);
  WarningLabel->setAutoFillBackground(true);
  WarningLabel->setBackgroundRole(QPalette::ToolTipBase);
  WarningLabel->setForegroundRole(QPalette::ToolTipText);
  WarningLabel->setFrameShape(QFrame::Box);
  WarningLabel->setIndent(3);
  WarningLabel->hide();

  converter_ = std::make_unique<TConverter>(*this);
  TConverter& c = *converter_;

  // Events, each to the handler of the same name.
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { WallpackMenu->popup(Button2->mapToGlobal(at)); });
  connect(EditPackAction, &QAction::triggered, this, [this] { Guarded([this] { EditWallpackClick(wsPack); }); });
  connect(OpenProjectAction, &QAction::triggered, this, [this] { Guarded([this] { EditWallpackClick(wsProject); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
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

  // Keys of a desktop program.
  const auto shortcut = [this](const QKeySequence& keys, auto handler) {
    auto* s = new QShortcut(keys, this);
    connect(s, &QShortcut::activated, this, [handler] { Guarded(handler); });
  };
  shortcut(QKeySequence::Open, [this] { Button1Click(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveAgain(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { Button4Click(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
  shortcut(QKeySequence::Paste, [this] { PasteClipboard(); });
  shortcut(QKeySequence(Qt::Key_PageUp), [this] { StepFrame(-1); });
  shortcut(QKeySequence(Qt::Key_PageDown), [this] { StepFrame(1); });
  for (QSlider* slider : {BrightnessSlider, ContrastSlider, GammaSlider})
    connect(slider, &QSlider::valueChanged, this, [this] { AdjustChanged(); });
  connect(AutoButton, &QPushButton::toggled, this, [this] { AdjustChanged(); });
  connect(LuminanceCheck, &QCheckBox::toggled, this, [this] { AdjustChanged(); });
  connect(GroundCheck, &QCheckBox::toggled, this, [this] { AdjustChanged(); });
  connect(MethodCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (settingDither_) return;
    // The group shows no choice while one of the combo's methods is in use.
    RadioGroup1->SetItemIndex(index > 0 ? -1 : designDither_);
    DitherControlsChanged();
  });
  connect(StrengthSlider, &QSlider::valueChanged, this, [this] { DitherControlsChanged(); });
  connect(LinearCheck, &QCheckBox::toggled, this, [this] { DitherControlsChanged(); });
  connect(ResetButton, &QPushButton::clicked, this, [this] {
    settingDither_ = true;
    MethodCombo->setCurrentIndex(0);
    RadioGroup1->SetItemIndex(designDither_);
    StrengthSlider->setValue(100);
    LinearCheck->setChecked(false);
    settingDither_ = false;
    DitherControlsChanged();
    showingTone_ = true;
    AutoButton->setChecked(false);
    BrightnessSlider->setValue(0);
    ContrastSlider->setValue(0);
    GammaSlider->setValue(100);
    showingTone_ = false;
    AdjustChanged();
  });
  ShowTone();
  ShowDither();
  ShowStatus();

  // FormCreate, then the logo, decoded through the GIF library's registration and drawn with transparency on
  // the window's colour.
  Guarded([this, &c] {
    c.FormCreate(RadioGroup1->ItemIndex());
    logo_ = LoadLogo();
    TBitmap surface(logo_->Width(), logo_->Height(), pf24bit);
    surface.Canvas().Brush.Color = FromQColor(palette().color(QPalette::Window));
    surface.Canvas().FillRect(Rect(0, 0, surface.Width(), surface.Height()));
    logo_->Draw(surface.Canvas(), Rect(0, 0, surface.Width(), surface.Height()));
    Image3->resize(surface.Width(), surface.Height());  // auto-size
    Image3->SetPicture(ToQImage(surface));
  });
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

void TForm1::RepaintPaintBox() {
  PaintBox1->repaint();
  RethrowPendingException();
}

void TForm1::WallpaperChanged() {
  Image2->SetPicture(ToQImage(converter_->Wallpaper()));
  Button4->setEnabled(!converter_->Wallpaper().Empty());
  CompareButton->setEnabled(!converter_->Wallpaper().Empty());
  ShowPreview();
  ShowStatus();
  ShowTitle();
  ShowTone();
  // A drag's quick preview is not the wallpaper; its release renders properly.
  if (wallpackEditor_ && !loadingFrame_ && !converter_->Dragging) wallpackEditor_->WindowRendered();
}

int TForm1::PreviewZoom() const {
  if (ZoomCombo->currentIndex() > 0) return ZoomCombo->currentIndex();
  const TBitmap& wallpaper = converter_->Wallpaper();
  const QSize space = PreviewArea->maximumViewportSize();
  return FitPreviewZoom(wallpaper.Width(), wallpaper.Height(), space.width(), space.height());
}

void TForm1::ShowPreview() {
  const TBitmap& wallpaper = converter_->Wallpaper();
  GridCheck->setEnabled(PreviewZoom() >= 3);
  // Whole device pixels per wallpaper pixel: at 150 % a 2x zoom is 3 x 3 device pixels.
  const qreal ratio = devicePixelRatioF();
  const int devicePixels = std::max(1, static_cast<int>(std::lround(PreviewZoom() * ratio)));
  QImage image = ToQImage(DevicePreview(wallpaper, devicePixels, GridCheck->isChecked()));
  image.setDevicePixelRatio(ratio);
  PreviewImage->resize(image.deviceIndependentSize().toSize());
  PreviewImage->SetPicture(std::move(image));
}

TToneSettings TForm1::ToneFromControls() const {
  TToneSettings tone;
  tone.Brightness = BrightnessSlider->value();
  tone.Contrast = ContrastSlider->value();
  tone.Gamma = GammaSlider->value() / 100.0;
  tone.Auto = AutoButton->isChecked();
  tone.GreyMode = LuminanceCheck->isChecked() ? gmLuminance : gmNearest;
  tone.TransparentOnBackground = GroundCheck->isChecked();
  return tone;
}

void TForm1::AdjustChanged() {
  if (showingTone_) return;
  const TToneSettings tone = ToneFromControls();
  for (QSlider* slider : {BrightnessSlider, ContrastSlider, GammaSlider}) slider->setEnabled(!tone.Auto);
  // A new ground reads the picture again, and its warnings with it.
  if (tone.TransparentOnBackground != converter_->Tone.TransparentOnBackground) ClearWarnings();
  Guarded([this, &tone] { converter_->ToneChanged(tone); });
  ShowTone();
}

TDitherMode TForm1::DitherModeFromControls() const {
  const int more = MethodCombo->currentIndex();
  if (more > 0) return static_cast<TDitherMode>(dmAtkinson + more - 1);
  return static_cast<TDitherMode>(designDither_);
}

TDitherOptions TForm1::DitherOptionsFromControls() const {
  return TDitherOptions{.Strength = StrengthSlider->value(), .LinearLight = LinearCheck->isChecked()};
}

void TForm1::RadioGroup1Clicked() {
  designDither_ = RadioGroup1->ItemIndex();
  settingDither_ = true;
  MethodCombo->setCurrentIndex(0);
  settingDither_ = false;
  ShowDither();
  Guarded([this] { converter_->RadioGroup1Click(RadioGroup1->ItemIndex()); });
}

void TForm1::DitherControlsChanged() {
  if (settingDither_) return;
  ShowDither();
  const TDitherMode mode = DitherModeFromControls();
  const TDitherOptions options = DitherOptionsFromControls();
  if (mode == converter_->DitherMode && options == converter_->DitherOptions) return;
  Guarded([this, mode, &options] { converter_->DitherChanged(mode, options); });
}

void TForm1::ShowDither() {
  const TDitherMode mode = DitherModeFromControls();
  StrengthSlider->setEnabled(mode != dmNearest && mode != dmBayer4 && mode != dmBayer8);
  LinearCheck->setEnabled(mode != dmNearest);
  StrengthValue->setText(QStringLiteral("%1 %").arg(StrengthSlider->value()));
}

void TForm1::ShowTone() {
  // Before the converter exists (the sliders' first values) there is nothing to show but the sliders.
  if (converter_ && AutoButton->isChecked()) {
    const TToneSettings& applied = converter_->AppliedTone();
    showingTone_ = true;
    BrightnessSlider->setValue(applied.Brightness);
    ContrastSlider->setValue(applied.Contrast);
    GammaSlider->setValue(static_cast<int>(std::lround(applied.Gamma * 100.0)));
    showingTone_ = false;
  }
  BrightnessValue->setText(QString::number(BrightnessSlider->value()));
  ContrastValue->setText(QString::number(ContrastSlider->value()));
  GammaValue->setText(QString::number(GammaSlider->value() / 100.0, 'f', 2));
}

void TForm1::LoadWarnings(const std::string& fileName, const std::vector<std::string>& warnings) {
  warningLines_.append(QStringLiteral("Warning: %1: %2")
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
  if (warningLines_.size() == 2) text += QStringLiteral(" (and 1 more file)");
  if (warningLines_.size() > 2) text += QStringLiteral(" (and %1 more files)").arg(warningLines_.size() - 1);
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
  if (wallpackEditor_) return;
  const auto files = dialogs_.Execute(OpenPictureDialog1());
  if (!files || files->empty()) return;
  OpenFile(files->front());
}

void TForm1::OpenFile(const std::string& fileName) {
  ClearWarnings();
  {
    // A large picture takes a moment to decode: say so where the user looks.
    StatusLabel->setText(
        QStringLiteral("Loading %1...").arg(QFileInfo(QFile::decodeName(fileName.c_str())).fileName()));
    StatusLabel->repaint();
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
  shownFrame_ = 0;
  frameCount_ = TConverter::PictureFrameCount(fileName, converter_->PictureLimits());
  ShowFrameStepper();
  ShowTitle();
  ShowStatus();
}

void TForm1::StepFrame(int step) {
  const int frame = std::clamp(shownFrame_ + step, 0, std::max(0, frameCount_ - 1));
  if (frame == shownFrame_ || converter_->LoadedFile().empty()) return;
  {
    loadingFrame_ = true;
    const TScopeExit done([this] { loadingFrame_ = false; });
    converter_->LoadPicture(converter_->LoadedFile(), frame);
  }
  shownFrame_ = frame;
  ShowFrameStepper();
  ShowStatus();
  if (wallpackEditor_) wallpackEditor_->WindowRendered();
}

void TForm1::ShowFrameStepper() {
  const bool show = frameCount_ > 1;
  const int top = kClientHeight + 2, height = kStatusHeight - 4;
  // Between the status line and "Compare...": the line gives up the room while the stepper shows.
  constexpr int kStepperWidth = 132;
  const int statusWidth = kClientWidth - 176 - (show ? kStepperWidth : 0);
  StatusLabel->setGeometry(0, top, statusWidth, height);
  PrevFrameButton->setGeometry(statusWidth + 4, top, 22, height);
  FrameLabel->setGeometry(statusWidth + 28, top, kStepperWidth - 56, height);
  NextFrameButton->setGeometry(statusWidth + kStepperWidth - 26, top, 22, height);
  FrameLabel->setText(QStringLiteral("Frame %1 of %2").arg(shownFrame_ + 1).arg(frameCount_));
  PrevFrameButton->setEnabled(shownFrame_ > 0);
  NextFrameButton->setEnabled(shownFrame_ + 1 < frameCount_);
  for (QWidget* w : {static_cast<QWidget*>(PrevFrameButton), static_cast<QWidget*>(FrameLabel),
                     static_cast<QWidget*>(NextFrameButton)})
    w->setVisible(show);
}

void TForm1::SetWallpackEditor(TGIFForm* editor) {
  if (editor && !wallpackEditor_) {
    shownFrameBefore_ = shownFrame_;
    frameCountBefore_ = frameCount_;
  } else if (!editor && wallpackEditor_) {
    shownFrame_ = shownFrameBefore_;
    frameCount_ = frameCountBefore_;
    ShowFrameStepper();
  }
  wallpackEditor_ = editor;
  for (QWidget* command :
       {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2), static_cast<QWidget*>(RecentButton)})
    command->setEnabled(editor == nullptr);
  for (QAction* command : {EditPackAction, OpenProjectAction}) command->setEnabled(editor == nullptr);
  setAcceptDrops(editor == nullptr);
}

void TForm1::ShowWallpackFrame(const TWallpackFrame& frame) {
  {
    loadingFrame_ = true;
    const TScopeExit done([this] { loadingFrame_ = false; });
    ClearWarnings();
    ApplySettings(WindowSettingsFor(frame.Settings, CurrentSettings()));
    converter_->LoadPicture(frame.Source, frame.SourceFrame);
    shownFrame_ = frame.SourceFrame;
    frameCount_ = TConverter::PictureFrameCount(frame.Source, converter_->PictureLimits());
    if (frame.Settings.CropOrigin && converter_->FrameActive)
      converter_->MoveCropFrame(frame.Settings.CropOrigin->X - converter_->CropRect.Left,
                                frame.Settings.CropOrigin->Y - converter_->CropRect.Top);
  }
  SetWallpaperVisible(true);
  ShowFrameStepper();
  ShowTitle();
  ShowStatus();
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

  QProgressDialog progress(
      QStringLiteral("Loading %1...").arg(QFileInfo(QFile::decodeName(fileName.c_str())).fileName()),
      QStringLiteral("Cancel"), 0, 0, this);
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
  const auto files = dialogs_.Execute(SavePictureDialog1());
  if (!files || files->empty()) return;
  // The kind is checked before anything is written; a name without an extension becomes a bitmap's.
  const std::string name = WallpaperSaveName(files->front());
  converter_->SaveWallpaper(name);
  lastSaved_ = name;
}

void TForm1::SaveAgain() {
  if (converter_->Wallpaper().Empty()) return;
  if (lastSaved_.empty()) return Button4Click();
  converter_->SaveWallpaper(lastSaved_);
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
    const TScopeExit putBack([this, &warnings] {
      warningLines_ = warnings;
      ShowWarnings();
      ShowFrameStepper();
      ShowTitle();
      ShowStatus();
    });
    converter_->EditWallpack(dialog);
  }
}

std::vector<std::string> TForm1::LocalFiles(const QMimeData& data) {
  std::vector<std::string> files;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return files;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> files = LocalFiles(*event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  // Several files, a drop on "Make Wallpack" or with Ctrl (or Shift) held make a wallpack; one file opens.
  const bool onWallpack = Button2->geometry().contains(event->position().toPoint());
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
    throw EWriteError("Cannot keep the pasted picture: " + pasteDir_->errorString().toStdString());
  OpenFile(QFile::encodeName(path).toStdString());
}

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
  setWindowTitle(file.empty() ? design
                              : QFileInfo(QFile::decodeName(file.c_str())).fileName() + QStringLiteral(" - ") + design);
}

void TForm1::ShowStatus() {
  if (!converter_ || converter_->SourceBitmap().Empty()) {
    StatusLabel->setText(QStringLiteral("Open a picture (Ctrl+O), drop one here or paste one (Ctrl+V)"));
    return;
  }
  const TBitmap& source = converter_->SourceBitmap();
  QString text = QStringLiteral("%1 x %2 pixels").arg(source.Width()).arg(source.Height());
  const TRect& crop = converter_->CropRect;
  if (KeepProportions())
    text += QStringLiteral("   Frame %1, %2 to %3, %4%5")
                .arg(crop.Left)
                .arg(crop.Top)
                .arg(crop.Right)
                .arg(crop.Bottom)
                .arg(converter_->FrameActive ? QStringLiteral(" (drag it, or arrow keys in the picture)") : QString());
  text += QStringLiteral("   Zoom %1x").arg(PreviewZoom());
  StatusLabel->setText(text);
}

void TForm1::FillRecentMenu() {
  QMenu* menu = RecentButton->menu();
  menu->clear();
  if (recentFiles_.empty()) menu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
  for (const std::string& file : recentFiles_) {
    QAction* action = menu->addAction(QFile::decodeName(file.c_str()));
    connect(action, &QAction::triggered, this, [this, file] { Guarded([&] { OpenFile(file); }); });
  }
}

void TForm1::UseSettings(std::unique_ptr<TSettingsStore> store) {
  store_ = std::move(store);
  if (!store_) return;
  const TWindowSettings settings = LoadWindowSettings(*store_);
  ApplySettings(settings);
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
    // The wallpack editor runs on the stack of "Make Wallpack": it is cancelled first, then the window closes.
    event->ignore();
    wallpackEditor_->reject();
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  Guarded([this] { SaveSettings(); });
  QWidget::closeEvent(event);
}

TWindowSettings TForm1::CurrentSettings() const {
  TWindowSettings settings;
  settings.WallWidth = converter_->ReadWallWidth();
  settings.WallHeight = converter_->ReadWallHeight();
  settings.KeepProportions = CB1->isChecked();
  settings.Fitting = RG1->ItemIndex();
  settings.DesignDither = designDither_;
  settings.Filter = RadioGroup2->ItemIndex();
  for (int i = 0; i < 4; ++i)
    if (P[i]->BevelInner() == bvLowered) settings.Background = i;
  settings.Brightness = BrightnessSlider->value();
  settings.Contrast = ContrastSlider->value();
  settings.Gamma = GammaSlider->value();
  settings.AutoTone = AutoButton->isChecked();
  settings.Luminance = LuminanceCheck->isChecked();
  settings.GroundOnBackground = GroundCheck->isChecked();
  settings.MoreMethod = MethodCombo->currentIndex();
  settings.Strength = StrengthSlider->value();
  settings.LinearLight = LinearCheck->isChecked();
  settings.Zoom = ZoomCombo->currentIndex();
  settings.Grid = GridCheck->isChecked();
  settings.Folders = dialogs_.Folders;
  settings.RecentFiles = recentFiles_;
  return settings;
}

void TForm1::ApplySettings(const TWindowSettings& settings) {
  // Each control only where it differs, so that an empty store raises no handler at all.
  const auto twoDigits = [](int value) { return std::to_string(value); };
  if (converter_->ReadWallWidth() != settings.WallWidth) SetWidthText(twoDigits(settings.WallWidth));
  if (converter_->ReadWallHeight() != settings.WallHeight) SetHeightText(twoDigits(settings.WallHeight));
  if (CB1->isChecked() != settings.KeepProportions) CB1->setChecked(settings.KeepProportions);
  if (RG1->ItemIndex() != settings.Fitting) ChooseItem(*RG1, settings.Fitting);
  if (RadioGroup2->ItemIndex() != settings.Filter) ChooseItem(*RadioGroup2, settings.Filter);
  if (P[settings.Background]->BevelInner() != bvLowered) SwatchMouseUp(settings.Background);
  if (designDither_ != settings.DesignDither || MethodCombo->currentIndex() != settings.MoreMethod ||
      StrengthSlider->value() != settings.Strength || LinearCheck->isChecked() != settings.LinearLight) {
    settingDither_ = true;
    designDither_ = settings.DesignDither;
    MethodCombo->setCurrentIndex(settings.MoreMethod);
    RadioGroup1->SetItemIndex(settings.MoreMethod > 0 ? -1 : settings.DesignDither);
    StrengthSlider->setValue(settings.Strength);
    LinearCheck->setChecked(settings.LinearLight);
    settingDither_ = false;
    DitherControlsChanged();
  }
  TToneSettings tone;
  tone.Brightness = settings.Brightness;
  tone.Contrast = settings.Contrast;
  tone.Gamma = settings.Gamma / 100.0;
  tone.Auto = settings.AutoTone;
  tone.GreyMode = settings.Luminance ? gmLuminance : gmNearest;
  tone.TransparentOnBackground = settings.GroundOnBackground;
  if (ToneFromControls() != tone) {
    showingTone_ = true;
    AutoButton->setChecked(settings.AutoTone);
    BrightnessSlider->setValue(settings.Brightness);
    ContrastSlider->setValue(settings.Contrast);
    GammaSlider->setValue(settings.Gamma);
    LuminanceCheck->setChecked(settings.Luminance);
    GroundCheck->setChecked(settings.GroundOnBackground);
    showingTone_ = false;
    AdjustChanged();
  }
  ZoomCombo->setCurrentIndex(settings.Zoom);
  GridCheck->setChecked(settings.Grid);
}

void TForm1::CompareClick() {
  if (converter_->Wallpaper().Empty()) return;
  std::vector<TComparisonTile> tiles;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TScopeExit restore([] { QApplication::restoreOverrideCursor(); });
    tiles = converter_->RenderComparison();
  }
  TCompareForm sheet(this, tiles);
  sheet.OnChoose = [this](int filter, TDitherMode mode) { ChooseFilterAndMethod(filter, mode); };
  if (OnCompareDialog) OnCompareDialog(sheet);
  sheet.exec();
}

void TForm1::ChooseFilterAndMethod(int filter, TDitherMode mode) {
  if (filter >= 0 && filter != RadioGroup2->ItemIndex()) ChooseItem(*RadioGroup2, filter);
  if (mode <= dmBurkes) {
    if (MethodCombo->currentIndex() != 0 || RadioGroup1->ItemIndex() != mode) ChooseItem(*RadioGroup1, mode);
  } else {
    MethodCombo->setCurrentIndex(mode - dmAtkinson + 1);
  }
}

void TForm1::ResetToDefaults() {
  TWindowSettings defaults;
  defaults.Folders = dialogs_.Folders;
  defaults.RecentFiles = recentFiles_;
  ApplySettings(defaults);
}

void TForm1::Image3Click() {
  if (OpenUrl) OpenUrl(LogoUrl());
}

void TForm1::SwatchMouseUp(int swatch) {
  for (int i = 0; i < 4; ++i) P[i]->SetBevelInner(i == swatch ? bvLowered : bvNone);
  // On a new ground grey the picture is read again, and its warnings with it.
  constexpr int levels[] = {0, 128, 192, 255};
  if (converter_->Tone.TransparentOnBackground && swatch >= 0 && swatch < 4 &&
      levels[swatch] != converter_->BackgroundLevel)
    ClearWarnings();
  Guarded([this, swatch] { converter_->SwatchMouseUp(swatch); });
}
