// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Small Qt widgets that behave like the platform controls the window was designed with: a radio group that lays
// out its items the platform's way, a panel with a single border and an inner bevel, a paint box that paints
// through our canvas, an image control, and a two-digit masked edit.

#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <string>

#include "converter/Converter.h"
#include "platform/Canvas.h"

// The platform's line height of the window font, in pixels; the radio group's layout is computed from it.
inline constexpr int kFontLineHeight = 13;

// A group box drawn the platform's way: an etched frame whose top line runs through the middle of the caption's
// line, the caption at 8 pixels from the left on the window's colour. Its children then start below the line the
// designed positions assume, and its bottom line lies inside its own height.
class TGroupBox : public QGroupBox {
 public:
  TGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A group box holding one radio button per item. Items share the height below the caption evenly:
// with I = height - line height - 5, each takes I / count pixels, the first starting at line height + 1 +
// (I mod count) / 2, all 8 pixels from the left and width - 10 wide.
class TRadioGroup : public TGroupBox {
 public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
  // -1 when no item is chosen.
  int ItemIndex() const;
  // -1 clears the choice; other indexes outside the items change nothing.
  void SetItemIndex(int index);
  QRadioButton* Button(int index) const { return buttons_.at(index); }
  int Count() const { return static_cast<int>(buttons_.size()); }
  // Raised when the user selects another item (not by SetItemIndex).
  std::function<void()> OnClick;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  QList<QRadioButton*> buttons_;
  bool updating_ = false;
};

enum TBevelCut { bvNone, bvLowered };

// A coloured panel with a single sunken border and a two-pixel inner bevel (lowered or none). It takes the focus
// by Tab (shown by a dotted line inside the border), where Space or Enter count as a click.
class TPanel : public QWidget {
 public:
  TPanel(QColor colour, QWidget* parent);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut cut);
  QColor Colour() const { return colour_; }
  void SetColour(QColor colour);
  std::function<void(TMouseButton button, int x, int y)> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QColor colour_;
  TBevelCut bevelInner_ = bvNone;
};

// Paints through OnPaint on a canvas of its own size, filled first with the window's colour (what the handler
// leaves unpainted shows the window behind it), and forwards the mouse.
class TPaintBox : public QWidget {
 public:
  explicit TPaintBox(QWidget* parent);
  std::function<void(TCanvas& canvas)> OnPaint;
  std::function<void(TMouseButton button, int x, int y)> OnMouseDown;
  std::function<void(int x, int y)> OnMouseMove;
  std::function<void(TMouseButton button, int x, int y)> OnMouseUp;
  // A key pressed while the box has the focus (it takes it by Tab or a click); returns whether it was used.
  std::function<bool(QKeyEvent& event)> OnKeyDown;
  // The picture the last paint produced (for tests and screenshots).
  const QImage& LastPaint() const { return lastPaint_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QImage lastPaint_;
};

// Shows a picture at its top-left corner at its own size; clicks go to OnClick.
// picture (at its own device pixel ratio) as drawn on a screen of ratio deviceRatio without uneven pixels: a
// picture of ratio 1 on a screen of a fractional ratio is scaled by the whole part of it (at least 1) and keeps
// each pixel a square block of device pixels (a 150 % screen shows it 1:1, a 200 % one 2 x 2), instead of Qt's
// stretch, which makes some pixels 1 and others 2 device pixels wide. Other pictures are returned as they are.
QImage DeviceExact(const QImage& picture, qreal deviceRatio);

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);
  void SetPicture(QImage picture);
  const QImage& Picture() const { return picture_; }
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
};

// The platform's masked edit with the mask "00;0;_": two required digits, literals not kept, '_' shown for an
// empty place. Qt writes a required digit as '9', so the Qt mask is "99;_". Text() is the platform's text: the
// two places with a space for each empty one ("  " for an emptied field, "7 " while the second digit is
// missing), which the converter reads as no whole number.
class TMaskEdit : public QLineEdit {
 public:
  TMaskEdit(const QString& text, QWidget* parent);
  // The mask's digit places: the design's two, or a device's SizeDigits; the text stays (held to the places).
  void SetDigits(int digits);
  std::string Text() const;
  void SetText(const std::string& text);
  std::function<void()> OnChange;
};

// Mouse buttons as the converter names them; a button without a name there counts as the middle one.
TMouseButton ToMouseButton(Qt::MouseButton button);
