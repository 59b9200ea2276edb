// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/AdjustPanel.h"

#include <QSignalBlocker>
#include <cmath>

#include "app/Captions.h"
#include "gifimage/reduction/DitherMethods.h"

using namespace WindowLayout;

namespace {

// A labelled horizontal slider of the group: its name at (8, top), its value right-aligned on the same line, the
// slider below.
QSlider* AdjustSlider(QGroupBox* group, const char* name, const QString& caption, int top, int minimum, int maximum,
                      int value, QLabel*& valueLabel) {
  // The group is the parent of all three widgets, so Qt deletes them with it and the panel's
  // pointers need no cleanup.
  auto* label = new QLabel(caption, group);
  label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
  label->setGeometry(8, top, 100, 13);
  // Stays without text here and goes back through the reference, so that ShowToneValues or
  // ShowDither can write it once every control exists.
  valueLabel = new QLabel(group);
  valueLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
  // 50 wide plus a margin of 8, so the label ends where the slider below it ends.
  valueLabel->setGeometry(kAdjustWidth - 58, top, 50, 13);
  valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* slider = new QSlider(Qt::Horizontal, group);
  slider->setObjectName(QString::fromLatin1(name) + QStringLiteral("Slider"));
  slider->setGeometry(8, top + 15, kAdjustWidth - 16, 20);
  // The range comes before the value: a new QSlider spans 0 to 99, and a value of 100 (neutral
  // gamma, full strength) set first would be held at 99.
  slider->setRange(minimum, maximum);
  slider->setValue(value);
  return slider;
}

}  // namespace

// Builds the controls with their starting values, then connects them, then fills the value labels.
// The order matters: adding the first item to MethodCombo moves its index from -1 to 0 and emits
// currentIndexChanged, and a connection made by then would run ShowDither on a StrengthSlider that
// does not exist yet.
TAdjustPanel::TAdjustPanel(QWidget* form) : TGroupBox(tr("Adjust"), form) {
  setObjectName(QStringLiteral("AdjustBox"));
  setGeometry(kAdjustLeft, 0, kAdjustWidth, kPanelHeight);
  BrightnessSlider = AdjustSlider(this, "Brightness", tr("Brightness"), 16, TToneSettings::MinLevel,
                                  TToneSettings::MaxLevel, 0, BrightnessValue);
  ContrastSlider = AdjustSlider(this, "Contrast", tr("Contrast"), 54, TToneSettings::MinLevel, TToneSettings::MaxLevel,
                                0, ContrastValue);
  // QSlider holds whole numbers, so gamma is kept in hundredths. The limits are rounded, not cast,
  // because a product can fall just short of a whole number: 0.29 * 100 gives 28.999999999999996,
  // which a cast would cut to 28.
  GammaSlider =
      AdjustSlider(this, "Gamma", tr("Gamma"), 92, static_cast<int>(std::lround(TToneSettings::MinGamma * 100)),
                   static_cast<int>(std::lround(TToneSettings::MaxGamma * 100)), 100, GammaValue);
  AutoButton = new QPushButton(tr("Auto"), this);
  AutoButton->setObjectName(QStringLiteral("AutoButton"));
  AutoButton->setCheckable(true);
  AutoButton->setGeometry(8, 134, 75, 25);
  ResetButton = new QPushButton(tr("Reset"), this);
  ResetButton->setObjectName(QStringLiteral("ResetButton"));
  ResetButton->setGeometry(kAdjustWidth - 83, 134, 75, 25);
  LuminanceCheck = new QCheckBox(tr("Grey by luminance"), this);
  LuminanceCheck->setObjectName(QStringLiteral("LuminanceCheck"));
  LuminanceCheck->setGeometry(8, 163, kAdjustWidth - 16, 17);
  GroundCheck = new QCheckBox(tr("Transparency on background"), this);
  GroundCheck->setObjectName(QStringLiteral("GroundCheck"));
  GroundCheck->setGeometry(8, 181, kAdjustWidth - 16, 17);
  auto* methodLabel = new QLabel(tr("More methods"), this);
  methodLabel->setObjectName(QStringLiteral("MethodLabel"));
  methodLabel->setGeometry(8, 200, kAdjustWidth - 16, 13);
  MethodCombo = new QComboBox(this);
  MethodCombo->setObjectName(QStringLiteral("MethodCombo"));
  // Item 0 leaves the choice to designMethod_. The items after it follow the order of
  // DitherMethods, and DitherMode counts on that when it passes the index less one to
  // DitherModeAt.
  MethodCombo->addItem(PresetCaption("Design's choice"));
  for (const TDitherMethod& method : DitherMethods)
    if (method.Place == dpMoreMethods) MethodCombo->addItem(DitherCaption(method.Caption));
  MethodCombo->setGeometry(8, 214, kAdjustWidth - 16, 22);
  StrengthSlider = AdjustSlider(this, "Strength", tr("Strength"), 240, 0, 100, 100, StrengthValue);
  LinearCheck = new QCheckBox(tr("Linear light"), this);
  LinearCheck->setObjectName(QStringLiteral("LinearCheck"));
  LinearCheck->setGeometry(8, 276, kAdjustWidth - 16, 17);
  ResampleLightCheck = new QCheckBox(tr("Resample in linear light"), this);
  ResampleLightCheck->setObjectName(QStringLiteral("ResampleLightCheck"));
  ResampleLightCheck->setGeometry(8, 294, kAdjustWidth - 16, 17);
  ResampleAlignCheck = new QCheckBox(tr("Resample by pixel areas"), this);
  ResampleAlignCheck->setObjectName(QStringLiteral("ResampleAlignCheck"));
  ResampleAlignCheck->setGeometry(8, 312, kAdjustWidth - 16, 17);

  for (QSlider* slider : {BrightnessSlider, ContrastSlider, GammaSlider})
    connect(slider, &QSlider::valueChanged, this, [this] { ToneEdited(); });
  // toggled comes for setChecked as well as for a click, which is why ResetClicked and SettingsIn
  // block the button while they set it.
  connect(AutoButton, &QPushButton::toggled, this, [this] { ToneEdited(); });
  connect(LuminanceCheck, &QCheckBox::toggled, this, [this] { ToneEdited(); });
  connect(GroundCheck, &QCheckBox::toggled, this, [this] { ToneEdited(); });
  connect(MethodCombo, &QComboBox::currentIndexChanged, this, [this] { DitherEdited(); });
  connect(StrengthSlider, &QSlider::valueChanged, this, [this] { DitherEdited(); });
  connect(LinearCheck, &QCheckBox::toggled, this, [this] { DitherEdited(); });
  // No other control depends on the two resampling boxes, so they raise their callbacks directly,
  // without a step like ToneEdited in between.
  connect(ResampleLightCheck, &QCheckBox::toggled, this, [this] {
    if (OnResampleLightChange) OnResampleLightChange();
  });
  connect(ResampleAlignCheck, &QCheckBox::toggled, this, [this] {
    if (OnResampleAlignChange) OnResampleAlignChange();
  });
  connect(ResetButton, &QPushButton::clicked, this, [this] { ResetClicked(); });
  // The starting values were set before the connections, so no signal has written the labels or
  // enabled the right dithering controls yet.
  ShowToneValues();
  ShowDither();
}

// Reads the controls as they stand. With Auto on, the three levels are whatever the sliders show,
// which after a Refresh is the converter's own choice. A gamma slider at 125 gives 1.25.
TToneSettings TAdjustPanel::Tone() const {
  TToneSettings tone;
  tone.Brightness = BrightnessSlider->value();
  tone.Contrast = ContrastSlider->value();
  tone.Gamma = GammaSlider->value() / 100.0;
  tone.Auto = AutoButton->isChecked();
  tone.GreyMode = LuminanceCheck->isChecked() ? gmLuminance : gmNearest;
  tone.TransparentOnBackground = GroundCheck->isChecked();
  return tone;
}

// An index above 0 is one of the further methods: item 3 asks DitherModeAt for place 2, and
// dmNearest stands in if there is no such method. Otherwise designMethod_ is cast directly, so the
// items of the design's group must have the numbers of TDitherMode's values.
TDitherMode TAdjustPanel::DitherMode() const {
  const int more = MethodCombo->currentIndex();
  if (more > 0) return DitherModeAt(dpMoreMethods, more - 1).value_or(dmNearest);
  return static_cast<TDitherMode>(designMethod_);
}

// Gives the values even while ShowDither has the controls disabled, so a strength of 60 survives a
// detour through a method that does not use it.
TDitherOptions TAdjustPanel::DitherOptions() const {
  return TDitherOptions{.Strength = StrengthSlider->value(), .LinearLight = LinearCheck->isChecked()};
}

TResampleLight TAdjustPanel::ResampleLight() const {
  return ResampleLightCheck->isChecked() ? TResampleLight::Linear : TResampleLight::CodeValues;
}

TResampleAlign TAdjustPanel::ResampleAlign() const {
  return ResampleAlignCheck->isChecked() ? TResampleAlign::Areas : TResampleAlign::Ends;
}

void TAdjustPanel::ChooseDesignMethod(int item) {
  designMethod_ = item;
  {
    // Without the blocker the change of index would run DitherEdited and raise OnDitherChange.
    // ShowDither is then called by hand, because the blocked signal no longer does it.
    const QSignalBlocker quiet(MethodCombo);
    MethodCombo->setCurrentIndex(0);
  }
  ShowDither();
}

// Runs after each edit of the tone, and once after ResetClicked or SettingsIn has set several
// controls with their signals blocked. The sliders' enabled state is settled before the callback.
// The value labels are not written here but in Refresh.
void TAdjustPanel::ToneEdited() {
  const bool automatic = AutoButton->isChecked();
  for (QSlider* slider : {BrightnessSlider, ContrastSlider, GammaSlider}) slider->setEnabled(!automatic);
  if (OnToneChange) OnToneChange();
}

// The controls are brought in line with the method before the callback, so a listener finds the
// panel already showing the new choice.
void TAdjustPanel::DitherEdited() {
  ShowDither();
  if (OnDitherChange) OnDitherChange();
}

void TAdjustPanel::ResetClicked() {
  {
    // Blocked so that three changes lead to the one DitherEdited below instead of up to three
    // callbacks. designMethod_ is left alone, so the group's own choice holds again once the combo
    // is at item 0.
    const QSignalBlocker method(MethodCombo), strength(StrengthSlider), linear(LinearCheck);
    MethodCombo->setCurrentIndex(0);
    StrengthSlider->setValue(100);
    LinearCheck->setChecked(false);
  }
  DitherEdited();
  {
    // The same for the tone: four controls, one callback. LuminanceCheck and GroundCheck are not
    // touched, so both keep their state through a reset.
    const QSignalBlocker automatic(AutoButton), brightness(BrightnessSlider), contrast(ContrastSlider),
        gamma(GammaSlider);
    AutoButton->setChecked(false);
    BrightnessSlider->setValue(0);
    ContrastSlider->setValue(0);
    GammaSlider->setValue(100);
  }
  ToneEdited();
}

void TAdjustPanel::SettingsOut(TWindowSettings& settings) const {
  // Stored apart from the dither mode: while a further method is chosen, DitherMode() names that
  // method, and the item of the design's group to return to would otherwise be lost.
  settings.DesignDither = designMethod_;
  settings.Render.DitherMode = DitherMode();
  settings.Render.DitherOptions = DitherOptions();
  settings.Render.Tone = Tone();
  settings.Render.ResampleLight = ResampleLight();
  settings.Render.ResampleAlign = ResampleAlign();
}

// Compares each part with what the controls show and sets only what differs. Settings equal to the
// present ones raise no callback, and a part that differs raises its own callback once.
void TAdjustPanel::SettingsIn(const TWindowSettings& settings) {
  const TRenderSettings& render = settings.Render;
  // The design's item is compared too, since it can change behind a further method without
  // changing the resulting mode.
  if (designMethod_ != settings.DesignItem() || MethodCombo->currentIndex() != settings.MoreMethodItem() ||
      DitherOptions() != render.DitherOptions) {
    {
      const QSignalBlocker method(MethodCombo), strength(StrengthSlider), linear(LinearCheck);
      designMethod_ = settings.DesignItem();
      MethodCombo->setCurrentIndex(settings.MoreMethodItem());
      StrengthSlider->setValue(render.DitherOptions.Strength);
      LinearCheck->setChecked(render.DitherOptions.LinearLight);
    }
    DitherEdited();
  }
  // Not blocked, unlike the groups above and below: a single box changes, and its toggled signal
  // is what raises the callback.
  if (ResampleLight() != render.ResampleLight)
    ResampleLightCheck->setChecked(render.ResampleLight == TResampleLight::Linear);
  if (ResampleAlign() != render.ResampleAlign)
    ResampleAlignCheck->setChecked(render.ResampleAlign == TResampleAlign::Areas);
  // The gamma as the slider holds it, in hundredths.
  TToneSettings tone = render.Tone;
  // 1.237 becomes 124 and then 1.24, by the same division that Tone() makes, so the comparison
  // below can be exact. Unrounded, such a gamma would never equal the slider's and each call would
  // count as a change.
  tone.Gamma = static_cast<int>(std::lround(tone.Gamma * 100.0)) / 100.0;
  if (Tone() != tone) {
    {
      const QSignalBlocker automatic(AutoButton), brightness(BrightnessSlider), contrast(ContrastSlider),
          gamma(GammaSlider), luminance(LuminanceCheck), ground(GroundCheck);
      AutoButton->setChecked(tone.Auto);
      BrightnessSlider->setValue(tone.Brightness);
      ContrastSlider->setValue(tone.Contrast);
      GammaSlider->setValue(static_cast<int>(std::lround(tone.Gamma * 100.0)));
      LuminanceCheck->setChecked(tone.GreyMode == gmLuminance);
      GroundCheck->setChecked(tone.TransparentOnBackground);
    }
    ToneEdited();
  }
}

// Brings the sliders and their labels in line after the converter has worked. Only with Auto on
// are the sliders moved; otherwise they hold the user's own values.
void TAdjustPanel::Refresh(TConverter& converter) {
  if (AutoButton->isChecked()) {
    const TToneSettings& applied = converter.AppliedTone();
    // Showing the converter's choice is not an edit: unblocked, the sliders would run ToneEdited
    // and report it through OnToneChange as a change by the user.
    const QSignalBlocker brightness(BrightnessSlider), contrast(ContrastSlider), gamma(GammaSlider);
    BrightnessSlider->setValue(applied.Brightness);
    ContrastSlider->setValue(applied.Contrast);
    GammaSlider->setValue(static_cast<int>(std::lround(applied.Gamma * 100.0)));
  }
  ShowToneValues();
}

void TAdjustPanel::ShowToneValues() {
  BrightnessValue->setText(QString::number(BrightnessSlider->value()));
  ContrastValue->setText(QString::number(ContrastSlider->value()));
  // Hundredths back to a factor, with two decimals kept: 100 shows as 1.00.
  GammaValue->setText(QString::number(GammaSlider->value() / 100.0, 'f', 2));
}

// Looks up the traits of the method in force, whether it comes from the combo or from
// designMethod_. It only enables or disables; the values stay, and DitherOptions still reports
// them.
void TAdjustPanel::ShowDither() {
  const TDitherMode mode = DitherMode();
  StrengthSlider->setEnabled(DitherMethodOf(mode).Diffuses());
  LinearCheck->setEnabled(DitherMethodOf(mode).TakesLinearLight);
  StrengthValue->setText(tr("%1 %").arg(StrengthSlider->value()));
}
