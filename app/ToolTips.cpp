// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/ToolTips.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QSlider>
#include <iterator>

#include "app/Unit1.h"
#include "gifimage/reduction/DitherMethods.h"
#include "resample/Resample.h"

namespace {

// The texts are translated in the context "TToolTips".
QString Tr(const char* text) { return QCoreApplication::translate("TToolTips", text); }

// By TDitherMode.
const char* const kMethodNames[] = {
    QT_TRANSLATE_NOOP("TToolTips", "Nearest grey, no dithering"),
    QT_TRANSLATE_NOOP("TToolTips", "Floyd-Steinberg error diffusion"),
    QT_TRANSLATE_NOOP("TToolTips", "Stucki error diffusion"),
    QT_TRANSLATE_NOOP("TToolTips", "Sierra error diffusion (three rows)"),
    QT_TRANSLATE_NOOP("TToolTips", "Jarvis-Judice-Ninke error diffusion"),
    QT_TRANSLATE_NOOP("TToolTips", "Stevenson-Arce error diffusion"),
    QT_TRANSLATE_NOOP("TToolTips", "Burkes error diffusion"),
    QT_TRANSLATE_NOOP("TToolTips", "Atkinson error diffusion (three quarters of the error)"),
    QT_TRANSLATE_NOOP("TToolTips", "Sierra error diffusion (two rows)"),
    QT_TRANSLATE_NOOP("TToolTips", "Sierra Lite error diffusion"),
    QT_TRANSLATE_NOOP("TToolTips", "Ordered dithering, Bayer 4 x 4 threshold matrix"),
    QT_TRANSLATE_NOOP("TToolTips", "Ordered dithering, Bayer 8 x 8 threshold matrix"),
    QT_TRANSLATE_NOOP("TToolTips", "Direct binary search: the halftone of least visible error (slow)"),
};
// The table is indexed by the mode's value, so a new TDitherMode needs its text at the same
// position. The assertion catches a missing or surplus entry, but not two texts in the wrong
// order.
static_assert(std::size(kMethodNames) == DitherModeCount);

// By the entry of ResampleFilters.
const char* const kFilterNames[] = {
    QT_TRANSLATE_NOOP("TToolTips", "Box: the average of the pixels covered, blocky"),
    QT_TRANSLATE_NOOP("TToolTips", "Triangle: linear interpolation"),
    QT_TRANSLATE_NOOP("TToolTips", "Hermite: a smooth cubic"),
    QT_TRANSLATE_NOOP("TToolTips", "Bell: a soft quadratic"),
    QT_TRANSLATE_NOOP("TToolTips", "B-Spline: a cubic B-spline, the softest"),
    QT_TRANSLATE_NOOP("TToolTips", "Lanczos, three lobes: sharp"),
    QT_TRANSLATE_NOOP("TToolTips", "Mitchell-Netravali cubic: sharp with little ringing"),
};
// As above, only the number of entries is checked; their order must follow ResampleFilters by
// hand.
static_assert(std::size(kFilterNames) == ResampleFilterCount);

// A tip already on the control wins, so a second call changes nothing, even after a change of
// language. A null control is passed over. The text has to be the untranslated literal marked with
// QT_TRANSLATE_NOOP, since Tr looks the translation up by it.
void Tip(QWidget* control, const char* text) {
  if (control != nullptr && control->toolTip().isEmpty()) control->setToolTip(Tr(text));
}

}  // namespace

// The mode is used as an index without a check, so it must be a real method, below
// DitherModeCount. The text is translated at each call, with the translator installed at that
// moment.
QString DitherMethodToolTip(TDitherMode mode) { return Tr(kMethodNames[mode]); }

// The filter must lie in 0 .. ResampleFilterCount - 1; nothing here checks it.
QString FilterToolTip(int filter) { return Tr(kFilterNames[filter]); }

// Gives the window's controls their tips, and needs the form fully built: Tip accepts a null
// control, but the groups and panels reached through the form are dereferenced directly. The
// translator must be installed before the call, because the texts are translated here and stored
// in the controls as finished strings.
void ApplyToolTips(TForm1& form) {
  Tip(form.PaintBox1, QT_TRANSLATE_NOOP("TToolTips",
                                        "The picture and its crop frame: drag the frame, or move it with the arrow "
                                        "keys (Shift: ten pixels)"));
  Tip(form.Image2, QT_TRANSLATE_NOOP("TToolTips", "The wallpaper in the device's greys"));
  Tip(form.Button4, QT_TRANSLATE_NOOP("TToolTips",
                                      "Save the wallpaper as BMP, PNG or GIF (Ctrl+Shift+S; Ctrl+S "
                                      "saves again to the same file)"));
  Tip(form.CB1, QT_TRANSLATE_NOOP("TToolTips",
                                  "Keep the picture's proportions: crop it to the wallpaper's shape; "
                                  "off, the whole picture is squeezed onto the wallpaper"));
  // A tip on a group also shows over those children that have none of their own, as Qt passes an
  // unanswered tip request on to the parent widget. The buttons' own tips below therefore take
  // precedence over this one.
  Tip(form.RG1, QT_TRANSLATE_NOOP("TToolTips",
                                  "Where the crop frame goes: one side of the picture fitted to the "
                                  "wallpaper, or one picture pixel a wallpaper pixel"));
  static const char* const kFittingTips[] = {
      QT_TRANSLATE_NOOP("TToolTips", "The picture's width fits the wallpaper's; the frame slides up and down"),
      QT_TRANSLATE_NOOP("TToolTips", "The picture's height fits the wallpaper's; the frame slides left and right"),
      QT_TRANSLATE_NOOP("TToolTips", "A wallpaper-sized piece of the picture, copied one to one"),
  };
  // Bounded by both the buttons and the texts: with five buttons only the first three get a tip of
  // their own, with two buttons the third text goes unused.
  for (int i = 0; i < form.RG1->Count() && i < static_cast<int>(std::size(kFittingTips)); ++i)
    Tip(form.RG1->Button(i), kFittingTips[i]);
  Tip(form.RadioGroup1, QT_TRANSLATE_NOOP("TToolTips", "How the picture is reduced to the device's greys"));
  // DitherModeAt turns the button's place in the group into its mode, so the buttons need not
  // follow the order of TDitherMode. A place without a mode leaves its button as it was. Unlike
  // Tip, setToolTip replaces a text set earlier.
  for (int i = 0; i < form.RadioGroup1->Count(); ++i)
    if (const auto mode = DitherModeAt(dpDesignGroup, i))
      form.RadioGroup1->Button(i)->setToolTip(DitherMethodToolTip(*mode));
  Tip(form.RadioGroup2, QT_TRANSLATE_NOOP("TToolTips", "How the picture is resampled to the wallpaper's size"));
  // Here the button's index is itself the filter's number, with no lookup between: the group must
  // list the filters in the order of kFilterNames and hold no more buttons than that table has
  // entries.
  for (int i = 0; i < form.RadioGroup2->Count(); ++i) form.RadioGroup2->Button(i)->setToolTip(FilterToolTip(i));
  Tip(form.MaskEdit1, QT_TRANSLATE_NOOP("TToolTips", "The wallpaper's width in device pixels"));
  Tip(form.MaskEdit2, QT_TRANSLATE_NOOP("TToolTips", "The wallpaper's height in device pixels"));
  // The labels repeat the texts of the two edit fields, so that pointing at either one explains
  // the value.
  Tip(form.Label1, QT_TRANSLATE_NOOP("TToolTips", "The wallpaper's width in device pixels"));
  Tip(form.Label2, QT_TRANSLATE_NOOP("TToolTips", "The wallpaper's height in device pixels"));
  Tip(form.GroupBox1, QT_TRANSLATE_NOOP("TToolTips", "The grey laid where the picture does not cover the wallpaper"));
  for (TPanel* swatch : form.P)
    Tip(swatch, QT_TRANSLATE_NOOP("TToolTips", "Click: this grey where the picture does not cover the wallpaper"));

  TAdjustPanel& adjust = *form.Adjust;
  Tip(adjust.BrightnessSlider, QT_TRANSLATE_NOOP("TToolTips", "Brightness, -100 to 100"));
  Tip(adjust.ContrastSlider, QT_TRANSLATE_NOOP("TToolTips", "Contrast, -100 to 100"));
  Tip(adjust.GammaSlider, QT_TRANSLATE_NOOP("TToolTips", "Gamma, 0.20 to 5.00: above 1 brightens the middle greys"));
  Tip(adjust.AutoButton,
      QT_TRANSLATE_NOOP("TToolTips", "Let the converter choose brightness, contrast and gamma for each picture"));
  Tip(adjust.ResetButton,
      QT_TRANSLATE_NOOP("TToolTips", "Tone back to neutral, dithering back to the group's method at full strength"));
  Tip(adjust.LuminanceCheck, QT_TRANSLATE_NOOP("TToolTips",
                                               "Each colour to the grey of its luminance, rather than "
                                               "to the nearest of the greys"));
  Tip(adjust.GroundCheck, QT_TRANSLATE_NOOP("TToolTips",
                                            "Lay transparent pixels over the background grey instead "
                                            "of white"));
  Tip(adjust.MethodCombo, QT_TRANSLATE_NOOP("TToolTips", "Dithering methods beyond the design's seven"));
  // Entry 0 stands for no method and gets no tip, so the list runs one ahead of dpMoreMethods:
  // entry 3 asks for position 2. The entries are not widgets, which is why the text goes into the
  // item's ToolTipRole data instead of through Tip.
  for (int i = 1; i < adjust.MethodCombo->count(); ++i)
    if (const auto mode = DitherModeAt(dpMoreMethods, i - 1))
      adjust.MethodCombo->setItemData(i, DitherMethodToolTip(*mode), Qt::ToolTipRole);
  Tip(adjust.StrengthSlider, QT_TRANSLATE_NOOP("TToolTips", "How much of the error is spread, 0 to 100 %"));
  Tip(adjust.LinearCheck, QT_TRANSLATE_NOOP("TToolTips", "Dither in linear light rather than in sRGB values"));
  Tip(adjust.ResampleLightCheck, QT_TRANSLATE_NOOP("TToolTips", "Resample in linear light rather than in sRGB values"));
  Tip(adjust.ResampleAlignCheck,
      QT_TRANSLATE_NOOP("TToolTips", "Resample by pixel areas rather than letting the picture's ends meet"));

  // From here on the controls belong to the form's other panels; each panel must exist by now,
  // since Tip can only guard the control it is handed.
  Tip(form.DeviceView->ZoomCombo, QT_TRANSLATE_NOOP("TToolTips",
                                                    "Device pixels a wallpaper pixel; Fit: the most "
                                                    "that fits"));
  Tip(form.DeviceView->GridCheck, QT_TRANSLATE_NOOP("TToolTips", "A line between the wallpaper's pixels, from 3x"));
  Tip(form.DeviceView->SeenCheck, QT_TRANSLATE_NOOP("TToolTips",
                                                    "The wallpaper as the eye sees it from the "
                                                    "device's viewing distance"));
  Tip(form.DeviceView->RecentButton, QT_TRANSLATE_NOOP("TToolTips", "Open one of the last pictures opened"));
  Tip(form.DevicePanel->NameLabel, QT_TRANSLATE_NOOP("TToolTips", "The device the wallpaper is made for"));
  Tip(form.Presets->PresetCombo,
      QT_TRANSLATE_NOOP("TToolTips", "Settings for a kind of picture: choose one to set the controls"));
  Tip(form.Presets->SaveButton, QT_TRANSLATE_NOOP("TToolTips", "Keep the current settings as a preset of yours"));
  Tip(form.Presets->DeleteButton, QT_TRANSLATE_NOOP("TToolTips", "Forget the chosen preset of yours"));
  Tip(form.Stepper->FrameLabel, QT_TRANSLATE_NOOP("TToolTips", "The GIF frame shown (Page Up, Page Down)"));
}
