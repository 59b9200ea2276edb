// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TAdjustPanel: "Adjust", right of the design's controls (the group box itself, object name "AdjustBox").
// Tone sliders (brightness and contrast -100 to 100, gamma in hundredths, 20 to 500) with their values beside
// their names, "Auto" (checkable: the converter chooses the three for each render and the sliders show its
// choice), and check boxes for the luminance grey and transparent pixels on the background grey. Below them the
// dithering: "More methods" ("Design's choice", where the design's "Dithering Method" group decides, then Atkinson
// ... Bayer 8 x 8), "Strength" (0 to 100 percent of each error, off where the method diffuses none: Nearest and
// Bayer) and "Linear light" (off for Nearest); last "Resample in linear light", what the wallpaper's resampling
// averages. "Reset" returns the tone to neutral with Auto off, and the dithering to the group's method at full
// strength without linear light; the resampling stays as it is.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <functional>

#include "app/Controls.h"
#include "app/panels/Panel.h"

class TAdjustPanel : public TGroupBox, public TWindowPanel {
  Q_DECLARE_TR_FUNCTIONS(TAdjustPanel)

 public:
  explicit TAdjustPanel(QWidget* form);

  QSlider* BrightnessSlider;
  QSlider* ContrastSlider;
  QSlider* GammaSlider;
  QLabel* BrightnessValue;
  QLabel* ContrastValue;
  QLabel* GammaValue;
  QPushButton* AutoButton;
  QPushButton* ResetButton;
  QCheckBox* LuminanceCheck;
  QCheckBox* GroundCheck;
  QComboBox* MethodCombo;
  QSlider* StrengthSlider;
  QLabel* StrengthValue;
  QCheckBox* LinearCheck;
  QCheckBox* ResampleLightCheck;
  QCheckBox* ResampleAlignCheck;

  // The tone, dithering method and options the controls show.
  TToneSettings Tone() const;
  TDitherMode DitherMode() const;
  TDitherOptions DitherOptions() const;
  TResampleLight ResampleLight() const;
  TResampleAlign ResampleAlign() const;
  // The "Dithering Method" item that "Design's choice" stands for, and whether one of the further methods is
  // chosen instead (the design's group then shows no choice).
  int DesignMethod() const { return designMethod_; }
  bool MoreMethodChosen() const { return MethodCombo->currentIndex() > 0; }
  // A click in the design's group chose item: "More methods" returns to "Design's choice" without a callback.
  void ChooseDesignMethod(int item);

  // Raised after the user changed the tone, or the dithering, with the controls showing the new choice.
  std::function<void()> OnToneChange;
  std::function<void()> OnDitherChange;
  std::function<void()> OnResampleLightChange;
  std::function<void()> OnResampleAlignChange;

  // The tone, the dithering, "Dithering Method"'s item and the resampling's light and alignment of the settings.
  void SettingsOut(TWindowSettings& settings) const override;
  void SettingsIn(const TWindowSettings& settings) override;
  // With Auto the sliders show the tone the converter's last render chose; the value labels follow the sliders.
  void Refresh(TConverter& converter) override;

 private:
  void ToneEdited();
  void DitherEdited();
  void ResetClicked();
  void ShowToneValues();
  // The strength's value label, and which of strength and linear light the chosen method uses.
  void ShowDither();

  int designMethod_ = dmFloydSteinberg;
};
