// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Accessibility.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QWidget>

#include "app/CalibrateDialog.h"
#include "app/CompareDialog.h"
#include "app/PictureView.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/panels/CropZoomPanel.h"

namespace {

// Gives the widgets of the main window and its dialogs the name and description that assistive
// technology reads. The functions for the windows and dialogs pass each widget to Describe, which
// writes both texts, and radio groups go through DescribeGroup so that their items are covered
// too. Names come from a caption where the widget has a fitting one and from a fixed phrase
// otherwise; descriptions are fixed phrases or the tooltip already set. The texts are copied at
// the moment of the call, so widgets, captions and tooltips must exist beforehand, and a later
// change of caption is not followed. TAccess holds no data and only lends its translation context
// to the free functions.
struct TAccess {
  Q_DECLARE_TR_FUNCTIONS(TAccess)
};

// Replaces whatever name and description the control had, so a second call for the same control
// wins. The pointer is used unchecked and must not be null.
void Describe(QWidget* control, const QString& name, const QString& description) {
  control->setAccessibleName(name);
  control->setAccessibleDescription(description);
}

// A radio group, and each of its items named by its caption and described as one choice of the group.
void DescribeGroup(TRadioGroup* group, const QString& name, const QString& description) {
  Describe(group, name, description);
  // The group's own name is repeated for each button, since focus lands on the button and not on
  // the group: a group named "Fit" with three buttons describes each as "Fit: one of 3". A group
  // without buttons gets only its own texts.
  for (int i = 0; i < group->Count(); ++i)
    Describe(group->Button(i), group->Button(i)->text(), TAccess::tr("%1: one of %2").arg(name).arg(group->Count()));
}

}  // namespace

// Follows the pointers of the form and of its panels without checking them, so it must run after
// the form has built them. The order of the calls has no effect, as each one touches a single
// control or group.
void DescribeForAccess(TForm1& f) {
  Describe(f.PaintBox1, TAccess::tr("Picture"),
           TAccess::tr("The picture with its crop frame; drag the frame, or move it with the arrow keys (Shift: ten "
                       "pixels)"));
  Describe(f.Image2, TAccess::tr("Wallpaper"), TAccess::tr("The wallpaper as it will be saved"));
  // The shortcuts in these descriptions are plain words, not read from the actions that carry
  // them. Whoever changes a key has to change the phrase here, and its translations, as well.
  Describe(f.Button1, f.Button1->text(), TAccess::tr("Open a picture (Ctrl+O)"));
  Describe(f.Button2, f.Button2->text(),
           TAccess::tr("Convert pictures into one wallpack GIF; its menu edits a wallpack (Ctrl+Shift+W) or opens a "
                       "project (Ctrl+Shift+P)"));
  Describe(f.Button4, f.Button4->text(), TAccess::tr("Save the wallpaper (Ctrl+Shift+S; Ctrl+S saves again)"));
  Describe(f.TurnButton, f.TurnButton->text(), TAccess::tr("Turn the picture a quarter clockwise (Ctrl+R)"));
  Describe(f.MirrorButton, f.MirrorButton->text(), TAccess::tr("Mirror the picture left to right (Ctrl+M)"));
  Describe(f.CB1, f.CB1->text(), TAccess::tr("Keep the picture's proportions inside the wallpaper"));
  // The title serves twice, as the name of the group and as the first part of the description of
  // its buttons.
  DescribeGroup(f.RG1, f.RG1->title(), TAccess::tr("How the picture fills the wallpaper"));
  DescribeGroup(f.RadioGroup1, f.RadioGroup1->title(), TAccess::tr("How the greys are spread"));
  DescribeGroup(f.RadioGroup2, f.RadioGroup2->title(), TAccess::tr("How the picture is resampled"));
  // What an edit field holds is the user's value and not a name, so the name is taken from the
  // text of its label. The label must therefore have its caption by now.
  Describe(f.MaskEdit1, f.Label1->text(), TAccess::tr("The wallpaper's width in pixels"));
  Describe(f.MaskEdit2, f.Label2->text(), TAccess::tr("The wallpaper's height in pixels"));
  Describe(f.GroupBox1, f.GroupBox1->title(), TAccess::tr("The grey around the picture"));
  // Runs to the fixed bound MaxDeviceGreys and not to the count of one device, so each entry of P
  // below that bound must already point to a control. Numbers are spoken from 1: P[0] becomes
  // "Grey 1".
  for (int i = 0; i < static_cast<int>(MaxDeviceGreys); ++i)
    Describe(f.P[i], TAccess::tr("Grey %1").arg(i + 1), TAccess::tr("Background grey; Space chooses it"));
  Describe(f.Image3, TAccess::tr("Logo"), TAccess::tr("Opens the program's web page"));
  Describe(f.WarningLabel, TAccess::tr("Warnings"), TAccess::tr("What went wrong while reading the pictures"));

  // From here on each panel is bound to a reference first, which requires the form's pointer to
  // that panel to be set.
  TAdjustPanel& a = *f.Adjust;
  // A slider has no caption, so its name is written out here, while the buttons and check boxes of
  // the same panel lend their own text. The step named in the description is fixed wording and
  // does not follow the slider's page step.
  Describe(a.BrightnessSlider, TAccess::tr("Brightness"),
           TAccess::tr("Lighter or darker; Page Up and Page Down in steps of ten"));
  Describe(a.ContrastSlider, TAccess::tr("Contrast"),
           TAccess::tr("More or less contrast; Page Up and Page Down in steps"));
  Describe(a.GammaSlider, TAccess::tr("Gamma"),
           TAccess::tr("The middle greys lighter or darker; Page Up and Page Down in steps"));
  Describe(a.AutoButton, a.AutoButton->text(), TAccess::tr("Stretch the picture's tones to the full range"));
  Describe(a.ResetButton, a.ResetButton->text(), TAccess::tr("Brightness, contrast and gamma back to neutral"));
  Describe(a.LuminanceCheck, a.LuminanceCheck->text(), TAccess::tr("How colours become greys"));
  Describe(a.GroundCheck, a.GroundCheck->text(), TAccess::tr("Transparent areas on the background grey"));
  Describe(a.MethodCombo, TAccess::tr("More methods"), TAccess::tr("Further dithering methods beside the design's"));
  Describe(a.StrengthSlider, TAccess::tr("Strength"),
           TAccess::tr("How much of the error is spread; Page Up and Page Down"));
  Describe(a.LinearCheck, a.LinearCheck->text(), TAccess::tr("Spread the error in linear light"));
  Describe(a.ResampleLightCheck, a.ResampleLightCheck->text(), TAccess::tr("Resample the picture in linear light"));
  Describe(a.ResampleAlignCheck, a.ResampleAlignCheck->text(), TAccess::tr("Align the resampling by pixel areas"));

  TDeviceViewPanel& v = *f.DeviceView;
  Describe(v.ZoomCombo, TAccess::tr("Zoom"), TAccess::tr("How large the device view shows the wallpaper"));
  // The limit of 3x is only stated in words here; it has to be kept in step with the code that
  // draws the grid.
  Describe(v.GridCheck, v.GridCheck->text(), TAccess::tr("A thin line around every wallpaper pixel, from 3x on"));
  Describe(v.SeenCheck, v.SeenCheck->text(), TAccess::tr("The wallpaper as the eye sees it at the device's viewing"));
  Describe(v.RecentButton, v.RecentButton->text(), TAccess::tr("Open one of the last pictures"));
  // The scrolling area and the image are two widgets showing one thing, so they share a name. Only
  // the area's description mentions scrolling.
  Describe(v.PreviewArea, TAccess::tr("Device view"),
           TAccess::tr("The wallpaper as the device shows it, scrolled where it is larger"));
  Describe(v.PreviewImage, TAccess::tr("Device view"), TAccess::tr("The wallpaper as the device shows it"));

  TDevicePanel& d = *f.DevicePanel;
  Describe(d.DeviceButton, d.DeviceButton->text(), TAccess::tr("Choose the device the wallpaper is made for"));
  // Named by its role and not by its text: the name set here is a copy, and a copied text would go
  // stale as soon as the label showed something else.
  Describe(d.NameLabel, TAccess::tr("Device"), TAccess::tr("The device the wallpaper is made for"));

  TPresetsPanel& p = *f.Presets;
  Describe(p.PresetCombo, TAccess::tr("Presets"), TAccess::tr("Settings to apply at once"));
  Describe(p.SaveButton, p.SaveButton->text(), TAccess::tr("Keep the settings as a preset of your own"));
  Describe(p.DeleteButton, p.DeleteButton->text(), TAccess::tr("Remove the chosen preset of your own"));
  // Named by a phrase, unlike the two buttons before it, which use their captions. The description
  // lists the commands, so a command added to this button should be added to the phrase too.
  Describe(p.MoreButton, TAccess::tr("More preset commands"),
           TAccess::tr("Rename or export the chosen preset of your own, or import a preset file"));
  Describe(p.RoundFitCheck, p.RoundFitCheck->text(),
           TAccess::tr("Fit width and fit height fill the wallpaper's side exactly"));
  Describe(p.PassThroughCheck, p.PassThroughCheck->text(),
           TAccess::tr("Take a picture already in the device's greys at the wallpaper's size as it is"));

  TStatusLine& s = *f.Status;
  // The label's text is its changing content, so the name says "Status" and the description tells
  // what kind of facts to expect there.
  Describe(s.StatusLabel, TAccess::tr("Status"),
           TAccess::tr("The picture, the crop frame, the zoom and the wallpaper's score"));
  Describe(s.CompareButton, s.CompareButton->text(),
           TAccess::tr("Every filter with every dithering method; choose one to use it"));
  Describe(s.DefaultsButton, s.DefaultsButton->text(), TAccess::tr("Every setting back to its default"));

  TPicturePane& pane = *f.PicturePane;
  Describe(pane.View, TAccess::tr("Picture view"),
           TAccess::tr("The picture at any zoom with its crop frame: drag the frame, click to place it, the wheel "
                       "zooms the frame (Ctrl: the view)"));
  // The buttons of this pane get written names instead of their captions, and their keys are again
  // plain words to be kept in step with the real shortcuts.
  Describe(pane.FitButton, TAccess::tr("Fit"), TAccess::tr("The whole picture (Ctrl+0)"));
  Describe(pane.OneToOneButton, TAccess::tr("One to one"), TAccess::tr("One screen pixel a picture pixel (Ctrl+1)"));
  Describe(pane.ZoomOutButton, TAccess::tr("Zoom out"), TAccess::tr("Zoom the picture view out (Ctrl+minus)"));
  Describe(pane.ZoomInButton, TAccess::tr("Zoom in"), TAccess::tr("Zoom the picture view in (Ctrl+plus)"));
  Describe(pane.ZoomLabel, TAccess::tr("Picture zoom"), TAccess::tr("How large the picture view shows the picture"));
  TCropZoomPanel& z = *f.CropZoom;
  // The value and the slider carry the same name because both stand for the crop zoom; the
  // descriptions tell them apart, one explaining the numbers and the other the range.
  Describe(z.ZoomValue, TAccess::tr("Crop zoom"),
           TAccess::tr("1 is the fitting's frame; larger, a smaller frame up to one picture pixel a wallpaper pixel"));
  Describe(z.ZoomSlider, TAccess::tr("Crop zoom"),
           TAccess::tr("The crop frame's size, from the fitting's to one to one"));

  TFrameStepper& t = *f.Stepper;
  // The two stepping buttons and the label between them are named by phrases, so the name does not
  // depend on what they display.
  Describe(t.PrevFrameButton, TAccess::tr("Frame before"),
           TAccess::tr("Show the picture's frame before (Ctrl+Page Up)"));
  Describe(t.FrameLabel, TAccess::tr("Frame"), TAccess::tr("Which frame of the picture is shown"));
  Describe(t.NextFrameButton, TAccess::tr("Frame after"),
           TAccess::tr("Show the picture's frame after (Ctrl+Page Down)"));
}

// Most descriptions here are the tooltips, which keeps one wording for the pointer and for the
// screen reader. The tooltips must be set before this runs; an empty one would leave an empty
// description.
void DescribeForAccess(TGIFForm& e) {
  Describe(e.SB, TAccess::tr("Frames"),
           TAccess::tr("The wallpack's frames in order: click one to edit it in the main window, drag one to move "
                       "it; the arrow keys choose another"));
  Describe(e.Hint, TAccess::tr("Hint"), TAccess::tr("The frame chosen and what can be done with it"));
  Describe(e.AddButton, e.AddButton->text(), e.AddButton->toolTip());
  Describe(e.AddFramesButton, e.AddFramesButton->text(), e.AddFramesButton->toolTip());
  Describe(e.ReplaceButton, e.ReplaceButton->text(), e.ReplaceButton->toolTip());
  Describe(e.RemoveButton, e.RemoveButton->text(), e.RemoveButton->toolTip());
  // These two take a written name but still share their tooltip as the description.
  Describe(e.LeftButton, TAccess::tr("Move left"), e.LeftButton->toolTip());
  Describe(e.RightButton, TAccess::tr("Move right"), e.RightButton->toolTip());
  Describe(e.ZoomCombo, TAccess::tr("Zoom"), e.ZoomCombo->toolTip());
  Describe(e.OpenPackButton, e.OpenPackButton->text(), e.OpenPackButton->toolTip());
  Describe(e.OpenProjectButton, e.OpenProjectButton->text(), e.OpenProjectButton->toolTip());
  Describe(e.SaveProjectButton, e.SaveProjectButton->text(), e.SaveProjectButton->toolTip());
  // The two closing buttons have descriptions of their own instead of tooltips, to say what
  // becomes of the edits when the editor closes.
  Describe(e.Button2, e.Button2->text(), TAccess::tr("Write the wallpack GIF and close the editor"));
  Describe(e.Button1, e.Button1->text(), TAccess::tr("Close the editor; edits not saved are asked about first"));
}

// The number is fixed into the text, so a thumbnail that ends up at another index has to be
// described again. Index 0 with the source "cat.png" gives "Frame 1" and "From cat.png; click to
// edit it in the main window"; an empty source selects the wording for a frame without a picture
// behind it.
void DescribeThumbnail(QWidget* thumbnail, int index, const QString& source) {
  Describe(thumbnail, TAccess::tr("Frame %1").arg(index + 1),
           source.isEmpty() ? TAccess::tr("A frame of the pack opened; click to choose it")
                            : TAccess::tr("From %1; click to edit it in the main window").arg(source));
}

void DescribeForAccess(TCalibrateForm& c) {
  // MatchSpins sets the count, but the same index is used for FrameImages and LightLabels, so the
  // three lists must have equal length and order. The dialog appends to them together, once per
  // frame.
  for (qsizetype i = 0; i < c.MatchSpins.size(); ++i) {
    QSpinBox* spin = c.MatchSpins[i];
    Describe(spin, TAccess::tr("Matching pattern, frame %1").arg(i + 1), spin->toolTip());
    Describe(c.FrameImages[i], TAccess::tr("Calibration frame %1").arg(i + 1),
             TAccess::tr("One grey around its patterns, the chosen pattern framed"));
    Describe(c.LightLabels[i], TAccess::tr("Light recorded, frame %1").arg(i + 1),
             TAccess::tr("The light the chosen pattern records for this grey"));
  }
  Describe(c.SavePackButton, c.SavePackButton->text(), c.SavePackButton->toolTip());
  Describe(c.SaveProfileButton, c.SaveProfileButton->text(), c.SaveProfileButton->toolTip());
  Describe(c.CancelButton, c.CancelButton->text(), TAccess::tr("Close the dialog and keep the device as it is"));
  // The scroll area is not a member of the dialog, so it is looked up by its object name. The
  // string must equal the one the dialog's constructor sets; with another name the lookup returns
  // null and the area silently stays without texts.
  if (auto* scroll = c.findChild<QScrollArea*>(QStringLiteral("CalibrateScroll")))
    Describe(scroll, TAccess::tr("Calibration frames"), TAccess::tr("One frame for each grey between black and white"));
}

// The meaning of rows and columns is told on the scroll area as a whole, so the wording must
// change if the sheet's layout does.
void DescribeForAccess(TCompareForm& s) {
  Describe(s.Scroll, TAccess::tr("Comparison sheet"),
           TAccess::tr("Every resampling filter (rows) with every dithering method (columns); click a wallpaper to "
                       "use its filter and method"));
}

void DescribePresetNameDialog(QInputDialog& d) {
  // This has to come before the lookups below: without the layout they would find no children, and
  // the function would end without naming anything.
  d.adjustSize();  // Qt makes the dialog's buttons with its layout
  // Searched by type alone, which takes the first line edit found. The object name set next gives
  // the field a fixed handle for later lookups.
  if (auto* edit = d.findChild<QLineEdit*>()) {
    edit->setObjectName(QStringLiteral("PresetNameEdit"));
    Describe(edit, TAccess::tr("Name of the preset"), TAccess::tr("The settings are kept under this name"));
  }
  if (auto* buttons = d.findChild<QDialogButtonBox*>()) {
    // button() returns null when the box has no such standard button, and the naming is then
    // skipped.
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
      ok->setObjectName(QStringLiteral("PresetNameOkButton"));
      // The ampersand marks the keyboard mnemonic and would disturb a spoken name: "&OK" becomes
      // "OK". text() returns a copy, so the button keeps its mnemonic.
      Describe(ok, ok->text().remove(QLatin1Char('&')), TAccess::tr("Save the preset under this name"));
    }
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) {
      cancel->setObjectName(QStringLiteral("PresetNameCancelButton"));
      // The same stripping as for the other button, again on a copy of the caption.
      Describe(cancel, cancel->text().remove(QLatin1Char('&')), TAccess::tr("Save no preset"));
    }
  }
}
