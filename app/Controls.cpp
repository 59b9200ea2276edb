// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/Application.h"
#include "app/QtBridge.h"
#include "converter/Device.h"
#include "platform/Bitmap.h"

// Gives Qt widgets the look and the callbacks the window works with: paint handlers draw from
// stored state, and input handlers pass events on through std::function members, which may be left
// empty. Setters of a colour, bevel or picture store the value and call update(), so the new look
// appears at the next paint event. The radio group and the masked edit steer Qt's own buttons and
// text instead, where the order of calls decides whether a change made by code raises a callback.
TMouseButton ToMouseButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    default: return mbMiddle;
  }
}

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics metrics(font());
  const int top = metrics.height() / 2;
  const QColor shadow = palette().color(QPalette::Mid), light = palette().color(QPalette::Light);
  // Etched: a shadow rectangle with a light one a pixel right and down; both inside the widget.
  const QRect frame(0, top, width() - 2, height() - top - 2);
  p.setPen(shadow);
  p.drawRect(frame);
  p.setPen(light);
  // drawRect paints one pixel beyond the rectangle's width and height, so this light copy ends
  // exactly on the widget's last column and row.
  p.drawRect(frame.translated(1, 1));
  if (title().isEmpty()) return;
  const int textWidth = metrics.horizontalAdvance(title());
  const QRect caption(8, 0, textWidth + 4, metrics.height());
  // Wipes both frame lines behind the caption; it must come after the frame and before the text.
  p.fillRect(caption, palette().color(QPalette::Window));
  // The active colours serve every enabled box, so the caption does not change when the window
  // loses activation.
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(caption.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, title());
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : TGroupBox(caption, parent) {
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, this);
    buttons_.append(button);
    // A new choice toggles two buttons, the old one off and the new one on; only the latter
    // counts, so OnClick comes once.
    connect(button, &QRadioButton::toggled, this, [this](bool checked) {
      if (checked && !updating_ && OnClick) OnClick();
    });
  }
  Arrange();
}

int TRadioGroup::ItemIndex() const {
  for (int i = 0; i < Count(); ++i)
    if (buttons_[i]->isChecked()) return i;
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  // setChecked emits toggled before it returns, so the flag has to stay up until the last button
  // is set.
  updating_ = true;
  if (index >= 0 && index < Count()) buttons_[index]->setChecked(true);
  if (index == -1) {
    // Auto-exclusive buttons refuse to uncheck the checked one.
    for (QRadioButton* button : buttons_) {
      button->setAutoExclusive(false);
      button->setChecked(false);
      button->setAutoExclusive(true);
    }
  }
  updating_ = false;
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  TGroupBox::resizeEvent(event);
  Arrange();
}

void TRadioGroup::Arrange() {
  // Also keeps the division by count below from dividing by zero.
  if (buttons_.isEmpty()) return;
  const int count = Count();
  const int room = height() - kFontLineHeight - 5;
  const int itemHeight = room / count;
  // With height 105 and 4 items, room is 87, each item gets 21 and 3 pixels are left over; the
  // first starts at 13 + 1 + 1 = 15 and the last ends at 99.
  const int topMargin = kFontLineHeight + 1 + (room % count) / 2;
  for (int i = 0; i < count; ++i) buttons_[i]->setGeometry(8, topMargin + i * itemHeight, width() - 10, itemHeight);
}

TPanel::TPanel(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFocusPolicy(Qt::TabFocus); }

void TPanel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The key is reported as a left click at the panel's centre. Without a handler it goes on to
  // QWidget, so a parent can still use it.
  if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && OnMouseUp) {
    OnMouseUp(mbLeft, width() / 2, height() / 2);
    return;
  }
  QWidget::keyPressEvent(event);
}

void TPanel::SetColour(QColor colour) {
  colour_ = colour;
  update();
}

void TPanel::SetBevelInner(TBevelCut cut) {
  bevelInner_ = cut;
  update();
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  // One sunken edge per ring: top and left in the first colour, bottom and right in the second.
  auto ring = [&p, &r](QColor topLeft, QColor bottomRight) {
    // The top and left lines stop a pixel short, which leaves the top right and bottom left
    // corners to the second colour.
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    // Each call shrinks r by a pixel a side, so the rings must be drawn from the outside in.
    r.adjust(1, 1, -1, -1);
  };
  const QColor shadow(128, 128, 128), highlight(255, 255, 255), dark(64, 64, 64), light(212, 208, 200);
  // The single border with the three-dimensional look: two rings.
  ring(shadow, highlight);
  ring(dark, light);
  // The inner bevel, two pixels wide, lowered on the chosen swatch only.
  if (bevelInner_ == bvLowered) {
    ring(shadow, highlight);
    ring(shadow, highlight);
  }
  // r is now what the rings left: 36 pixels of a 40 pixel wide panel, or 32 when lowered.
  p.fillRect(r, colour_);
  if (hasFocus()) {
    // Dotted in the colour farthest from the swatch's own.
    p.setPen(QPen(colour_.lightness() < 128 ? Qt::white : Qt::black, 1, Qt::DotLine));
    p.drawRect(r.adjusted(1, 1, -2, -2));
  }
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp)
    OnMouseUp(ToMouseButton(event->button()), event->position().toPoint().x(), event->position().toPoint().y());
}

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt would send moves only while a button is held, and OnMouseMove would miss
  // the plain hover.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void TPaintBox::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown && OnKeyDown(*event)) return;
  QWidget::keyPressEvent(event);
}

void TPaintBox::paintEvent(QPaintEvent*) {
  TBitmap surface(width(), height(), pf24bit);
  TCanvas& canvas = surface.Canvas();
  canvas.Brush.Color = FromQColor(palette().color(QPalette::Window));
  canvas.FillRect(Rect(0, 0, width(), height()));
  // The handler starts with a white brush, not the window's colour used for the fill.
  canvas.Brush.Color = clWhite;
  if (OnPaint) Guarded([&] { OnPaint(canvas); });
  // Stored before the focus ring is drawn, so LastPaint() does not depend on the focus.
  lastPaint_ = ToQImage(surface);
  QPainter painter(this);
  painter.drawImage(0, 0, lastPaint_);
  if (hasFocus()) {
    // Over the picture, not in it: a dotted ring in the highlight colour and one of the window's text beside it,
    // so that it shows on any picture.
    const QRect ring = rect().adjusted(0, 0, -1, -1);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // A two-pixel pen centred here covers the outer two pixels: columns 0, 1, 98 and 99 of a box
    // 100 wide. The dotted ring then takes columns 2 and 97.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.drawRect(ring.adjusted(2, 2, -2, -2));
  }
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(ToMouseButton(event->button()), pos.x(), pos.y());
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(pos.x(), pos.y());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (OnMouseUp) OnMouseUp(ToMouseButton(event->button()), pos.x(), pos.y());
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

// Leaves the widget's size alone; the caller sets it to suit the picture.
void TImage::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

QImage DeviceExact(const QImage& picture, qreal deviceRatio) {
  if (picture.isNull() || picture.devicePixelRatio() != 1.0 || deviceRatio == std::floor(deviceRatio)) return picture;
  // At ratio 2.5 a picture 100 wide becomes 200 wide and covers 200 device pixels, which is 80
  // window pixels instead of 100. Below ratio 1 the floor is 0, hence the lower bound.
  const int scale = std::max(1, static_cast<int>(std::floor(deviceRatio)));
  QImage exact =
      picture.scaled(picture.width() * scale, picture.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // Marking the copy with the screen's ratio makes Qt draw one image pixel on one device pixel.
  exact.setDevicePixelRatio(deviceRatio);
  return exact;
}

void TImage::paintEvent(QPaintEvent*) {
  if (!picture_.isNull()) QPainter(this).drawImage(0, 0, DeviceExact(picture_, devicePixelRatioF()));
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the image is no click, so a press can be abandoned by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

TMaskEdit::TMaskEdit(const QString& text, QWidget* parent) : QLineEdit(parent) {
  // One digit place for each of the largest size's ("99;_").
  SetDigits(DesignDevice.SizeDigits());
  setText(text);
  // Connected last, so the initial text raises no OnChange. Later changes do, those by SetText and
  // SetDigits included.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
}

void TMaskEdit::SetDigits(int digits) {
  const QString mask = QString(digits, QLatin1Char('9')) + QStringLiteral(";_");
  // An unchanged mask leaves the text and the cursor untouched.
  if (inputMask() == mask) return;
  // Qt drops the text with the mask: it is put back, cut to the places.
  const QString text = displayText().remove(QLatin1Char('_')).trimmed();
  setInputMask(mask);
  setText(text.left(digits));
}

std::string TMaskEdit::Text() const {
  // displayText keeps the blanks in their places, whereas text() would drop them and make "_7" and
  // "7_" look alike.
  std::string text = displayText().toStdString();
  for (char& c : text)
    if (c == '_') c = ' ';
  return text;
}

void TMaskEdit::SetText(const std::string& text) { setText(QString::fromStdString(text)); }
