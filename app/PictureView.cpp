// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/PictureView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/QtBridge.h"

namespace {

// The checkerboard's squares, screen pixels, and its two greys.
constexpr int kCheckSide = 8;
const QColor kCheckLight(204, 204, 204);
const QColor kCheckDark(153, 153, 153);

// The rows of the bitmap as one image without a copy where they lie evenly spaced in memory (a 24-bit bitmap),
// else converted.
QImage SourceImage(const TBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) return QImage();
  if (bitmap.PixelFormat() == pf24bit) {
    const std::uint8_t* first = bitmap.ScanLine(0);
    // The distance between the first two rows in bytes. A single row has no second to measure
    // against, so its three bytes a pixel are used.
    const std::ptrdiff_t stride = h > 1 ? bitmap.ScanLine(1) - first : std::ptrdiff_t(w) * 3;
    // Rows stored bottom up give a negative distance and fail this test, so they go to the
    // converting path.
    bool even = stride >= std::ptrdiff_t(w) * 3;
    // The last row must lie where the even spacing puts it: with a stride of 16 and 10 rows, 144
    // bytes after the first.
    if (even && h > 1) even = bitmap.ScanLine(h - 1) - first == stride * (h - 1);
    // This image borrows the bitmap's memory. It must not be used once the bitmap's rows are gone,
    // which is why Refresh and paintEvent compare the row address.
    if (even) return QImage(first, w, h, static_cast<qsizetype>(stride), QImage::Format_BGR888);
  }
  return ToQImage(bitmap);
}

}  // namespace

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("PictureView"));
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);
  // Moves without a button must arrive too, as they choose the cursor over the frame and beside
  // it.
  viewport()->setMouseTracking(true);
  setMinimumSize(0, 0);
}

const QImage& TPictureView::Level(int k) {
  // Makes the missing levels on demand, each half the one before: 1000 x 600, 500 x 300, 250 x
  // 150. Level 0 must exist already, as the loop starts from the last level.
  while (static_cast<int>(levels_.size()) <= k) {
    const QImage& last = levels_.back();
    levels_.push_back(last.scaled(std::max(1, last.width() / 2), std::max(1, last.height() / 2), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation));
  }
  return levels_[static_cast<std::size_t>(k)];
}

void TPictureView::Refresh(TConverter& converter) {
  // Kept for painting and the mouse, so the converter must outlive its use by the view.
  converter_ = &converter;
  const TPoint size = converter.SourceSize();
  // The address of the first row stands for the picture's identity; it is null for an empty
  // picture.
  const void* rows = size.X > 0 && size.Y > 0 ? converter.SourceBitmap().ScanLine(0) : nullptr;
  const QSize shown(size.X, size.Y);
  if (rows != sourceRows_ || shown != size_) {
    sourceRows_ = rows;
    const QSize before = size_;
    size_ = shown;
    // Dropped before the new source is taken, since level 0 may point into the old rows.
    levels_.clear();
    if (rows) levels_.push_back(SourceImage(converter.SourceBitmap()));
    // Another picture is fitted afresh; the same picture read again (a new ground, a turn) keeps the view.
    if (before != size_ || fitted_) FitToView();
  }
  // Repaints even when the picture is the same, because the crop frame may have moved.
  viewport()->update();
}

double TPictureView::FitZoom() const {
  if (size_.isEmpty()) return 1.0;
  const QSize room = viewport()->size();
  // The tighter side decides: a 1600 x 900 picture in 800 x 600 gives 0.5 and 0.667, so 0.5.
  const double zoom = std::min(double(room.width()) / size_.width(), double(room.height()) / size_.height());
  return std::clamp(zoom, MinZoom, MaxZoom);
}

void TPictureView::FitToView() {
  zoom_ = FitZoom();
  // Stays set until SetZoom, and makes a resize fit the picture again.
  fitted_ = true;
  UpdateScrollBars();
  viewport()->update();
  if (OnZoomChange) OnZoomChange();
}

void TPictureView::SetZoom(double zoom, QPointF anchor) {
  zoom = std::clamp(zoom, MinZoom, MaxZoom);
  // Taken before zoom_ changes, because ToPicture works with the present zoom and scroll position.
  const QPointF kept = ToPicture(anchor);
  zoom_ = zoom;
  fitted_ = false;
  // The new ranges must be in place before the bars are set below, or the old limits would cut the
  // values off.
  UpdateScrollBars();
  // The picture point under the anchor stays under it.
  const QPointF now = ToView(kept);
  // Scrolls by the distance the point has drifted. From zoom 1 to 2, point 300 seen at 100 with
  // the bar at 200 moves to 400, so the bar goes to 500 and the point is back at 100. At the end
  // of a bar's range the point cannot be held.
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(std::lround(now.x() - anchor.x())));
  verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::lround(now.y() - anchor.y())));
  viewport()->update();
  if (OnZoomChange) OnZoomChange();
}

void TPictureView::ZoomBy(int steps, QPointF anchor) { SetZoom(zoom_ * std::pow(ZoomStep, steps), anchor); }

void TPictureView::UpdateScrollBars() {
  const QSize room = viewport()->size();
  const auto range = [](QScrollBar* bar, double content, int page) {
    // The range is what does not fit, rounded up: 1600.4 pixels in a page of 800 give 0 to 801. A
    // picture that fits gives 0 to 0.
    bar->setRange(0, std::max(0, static_cast<int>(std::ceil(content)) - page));
    bar->setPageStep(page);
    bar->setSingleStep(std::max(1, page / 20));
  };
  range(horizontalScrollBar(), size_.width() * zoom_, room.width());
  range(verticalScrollBar(), size_.height() * zoom_, room.height());
}

QPointF TPictureView::Origin() const {
  // Centred where the picture is smaller than the viewport, else scrolled.
  const QSize room = viewport()->size();
  const double w = size_.width() * zoom_, h = size_.height() * zoom_;
  // Each axis is placed by itself: 500 pixels in a room of 800 start at 150, while 1600 scrolled
  // by 200 start at -200. The floor keeps a centred picture on whole pixels.
  return {w < room.width() ? std::floor((room.width() - w) / 2) : -double(horizontalScrollBar()->value()),
          h < room.height() ? std::floor((room.height() - h) / 2) : -double(verticalScrollBar()->value())};
}

QPointF TPictureView::ToPicture(QPointF point) const { return (point - Origin()) / zoom_; }
QPointF TPictureView::ToView(QPointF point) const { return point * zoom_ + Origin(); }

QRectF TPictureView::FrameOnView() const {
  // An empty rectangle contains no point, so the callers' hit tests fail without a check of their
  // own.
  if (!converter_ || !converter_->FrameActive || size_.isEmpty()) return {};
  const TRect& crop = converter_->CropRect;
  return {ToView(QPointF(crop.Left, crop.Top)), ToView(QPointF(crop.Right, crop.Bottom))};
}

void TPictureView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (fitted_) {
    // The zoom comes first, since the ranges of the scroll bars are computed from it.
    zoom_ = FitZoom();
    if (OnZoomChange) OnZoomChange();
  }
  UpdateScrollBars();
}

// Origin reads the bars each time, so a scroll needs only a repaint.
void TPictureView::scrollContentsBy(int, int) { viewport()->update(); }

void TPictureView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
  if (converter_) {
    // The converter may have another picture since the last render's Refresh: never paint from the old rows.
    const TPoint size = converter_->SourceSize();
    const void* rows = size.X > 0 && size.Y > 0 ? converter_->SourceBitmap().ScanLine(0) : nullptr;
    // Refresh may change the size and the zoom, so the geometry below is computed after it.
    if (rows != sourceRows_ || QSize(size.X, size.Y) != size_) Refresh(*converter_);
  }
  if (size_.isEmpty() || levels_.empty()) return;
  const QRectF picture(ToView(QPointF(0, 0)), ToView(QPointF(size_.width(), size_.height())));
  const QRectF shown = picture.intersected(QRectF(viewport()->rect()));
  if (shown.isEmpty()) return;
  // The checkerboard under the picture, fixed to the picture's corner so that it scrolls with it.
  painter.save();
  painter.setClipRect(shown);
  const QPointF corner = picture.topLeft();
  // The first square that reaches into view: with the corner at -20 and the view from 0, 20 / 8
  // gives square 2, which starts at -4.
  const int firstX = static_cast<int>(std::floor((shown.left() - corner.x()) / kCheckSide));
  const int firstY = static_cast<int>(std::floor((shown.top() - corner.y()) / kCheckSide));
  for (int j = firstY; corner.y() + j * kCheckSide < shown.bottom(); ++j)
    for (int i = firstX; corner.x() + i * kCheckSide < shown.right(); ++i)
      painter.fillRect(QRectF(corner.x() + i * kCheckSide, corner.y() + j * kCheckSide, kCheckSide, kCheckSide),
                       (i + j) % 2 == 0 ? kCheckLight : kCheckDark);
  painter.restore();

  // The picture's part in view, from the pyramid's level that is the least one not smaller than the screen's
  // pixels: whole source pixels from one to one on (unsmoothed), at most a halving smoothed below that.
  const double devicePixels = zoom_ * devicePixelRatioF();
  // At 0.2 the products are 0.4, 0.8 and 1.6, so k ends at 2 and the quarter-size level is drawn
  // at 0.8. The size tests stop the halving before a side would reach zero.
  int k = 0;
  while (devicePixels * (1 << (k + 1)) <= 1.0 && (size_.width() >> (k + 1)) > 0 && (size_.height() >> (k + 1)) > 0) ++k;
  const QImage& level = Level(k);
  // Taken from the real width, as halving rounds down: 1001 pixels become 500, a little less than
  // half.
  const double toLevel = double(level.width()) / size_.width();
  const QRectF source(ToPicture(shown.topLeft()) * toLevel, ToPicture(shown.bottomRight()) * toLevel);
  // Smoothing is for shrinking only; a level drawn at exactly one to one or larger keeps its hard
  // pixels.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, devicePixels * (1 << k) < 1.0);
  if (devicePixels >= 1.0) {
    // Whole source pixels, so that each is the same number of screen pixels wide.
    const QRect whole = source.toAlignedRect().intersected(level.rect());
    // At this scale k is 0, so level pixels are picture pixels and ToView applies directly.
    // QRect's right and bottom name the last pixel inside, hence the + 1.
    painter.drawImage(QRectF(ToView(QPointF(whole.topLeft())), ToView(QPointF(whole.right() + 1, whole.bottom() + 1))),
                      level, whole);
  } else {
    painter.drawImage(shown, level, source);
  }

  // The crop frame: black outside, white inside, as the paint box draws it, at least a few pixels a side.
  QRectF frame = FrameOnView();
  if (frame.isEmpty()) return;
  constexpr double least = TConverter::MinShownFrame;
  // Grows equally to both sides, so the centre stays. Only the drawing is widened; hit tests use
  // FrameOnView unchanged.
  if (frame.width() < least) frame.adjust(-(least - frame.width()) / 2, 0, (least - frame.width()) / 2, 0);
  if (frame.height() < least) frame.adjust(0, -(least - frame.height()) / 2, 0, (least - frame.height()) / 2);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 1));
  // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are reduced
  // by one. The white frame below lies one pixel further in on each side.
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(frame.adjusted(1, 1, -2, -2));
}

void TPictureView::wheelEvent(QWheelEvent* event) {
  // A usual wheel notch is 120 units: -240 gives -2 steps, while 60 gives 0 and the event is
  // passed on.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return event->ignore();
  const QPointF at = event->position();
  // Over the crop frame the wheel sizes the crop; Ctrl, or a place beside the frame, makes it zoom
  // the view.
  if (!(event->modifiers() & Qt::ControlModifier) && FrameOnView().contains(at) && OnCropZoom) {
    OnCropZoom(std::pow(1.1, steps));
  } else {
    ZoomBy(steps, at);
  }
  event->accept();
}

TPoint TPictureView::DraggedCorner(QPointF point) const {
  // Measured from the start of the drag, so rounding does not add up: corner 100, grabbed at 120,
  // pointer now at 135 gives 115.
  const QPointF corner = cornerFrom_ + (ToPicture(point) - grabbed_);
  return {static_cast<int>(std::lround(corner.x())), static_cast<int>(std::lround(corner.y()))};
}

void TPictureView::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && space_)) {
    drag_ = dgPan;
    dragFrom_ = at.toPoint();
    scrollFrom_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (event->button() != Qt::LeftButton || !converter_ || !converter_->FrameActive || size_.isEmpty()) return;
  const TRect& crop = converter_->CropRect;
  grabbed_ = ToPicture(at);
  cornerFrom_ = QPointF(crop.Left, crop.Top);
  drag_ = dgFrame;
  // For a 200 x 100 crop, a click at picture point (500, 300) puts the corner at (400, 250).
  if (!FrameOnView().contains(at)) {
    // A click beside the frame puts its centre there; a drag goes on from that place.
    cornerFrom_ = grabbed_ - QPointF(crop.Width() / 2.0, crop.Height() / 2.0);
    if (OnMoveFrame) OnMoveFrame(DraggedCorner(at), true);
    // Where the frame came to lie (held inside the picture) is what the drag moves on from.
    cornerFrom_ = QPointF(converter_->CropRect.Left, converter_->CropRect.Top);
  }
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  switch (drag_) {
    case dgPan: {
      const QPoint moved = at.toPoint() - dragFrom_;
      // The sign is reversed so that the picture follows the hand: 30 pixels to the right lower
      // the bar's value by 30.
      horizontalScrollBar()->setValue(scrollFrom_.x() - moved.x());
      verticalScrollBar()->setValue(scrollFrom_.y() - moved.y());
      break;
    }
    case dgFrame:
      if (OnMoveFrame) OnMoveFrame(DraggedCorner(at), true);
      break;
    case dgNone:
      viewport()->setCursor(space_                       ? Qt::OpenHandCursor
                            : FrameOnView().contains(at) ? Qt::SizeAllCursor
                                                         : Qt::CrossCursor);
      break;
  }
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
  // The drag is cleared before the callback runs. A release of whichever button ends it.
  const TDrag drag = std::exchange(drag_, dgNone);
  viewport()->setCursor(space_ ? Qt::OpenHandCursor : Qt::CrossCursor);
  // false marks the final position of the drag; the calls during it pass true.
  if (drag == dgFrame && OnMoveFrame) OnMoveFrame(DraggedCorner(event->position()), false);
}

void TPictureView::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  const QPointF middle = QRectF(viewport()->rect()).center();
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    space_ = true;
    viewport()->setCursor(Qt::OpenHandCursor);
  } else if (control && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) {
    ZoomBy(1, middle);
  } else if (control && event->key() == Qt::Key_Minus) {
    ZoomBy(-1, middle);
  } else if (control && event->key() == Qt::Key_0) {
    FitToView();
  } else if (control && event->key() == Qt::Key_1) {
    SetZoom(1.0, middle);
  } else {
    // Keys not used here, such as the arrows, go to the base class, which scrolls with them.
    return QAbstractScrollArea::keyPressEvent(event);
  }
  event->accept();
}

void TPictureView::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat sends releases as well while a key is held; counting them would end the panning
  // mode too early. A pan already under way goes on after space is let go, as drag_ is not
  // touched.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    space_ = false;
    viewport()->setCursor(Qt::CrossCursor);
    return event->accept();
  }
  QAbstractScrollArea::keyReleaseEvent(event);
}

TPicturePane::TPicturePane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PicturePane"));
  View = new TPictureView(this);
  const auto button = [this](const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
  };
  FitButton = button("PictureFitButton", tr("Fit"), tr("The whole picture (Ctrl+0)"));
  OneToOneButton = button("PictureOneToOneButton", tr("1:1"), tr("One screen pixel a picture pixel (Ctrl+1)"));
  ZoomOutButton = button("PictureZoomOutButton", tr("-"), tr("Zoom out (Ctrl+minus, wheel)"));
  ZoomInButton = button("PictureZoomInButton", tr("+"), tr("Zoom in (Ctrl+plus, wheel)"));
  ZoomLabel = new QLabel(this);
  ZoomLabel->setObjectName(QStringLiteral("PictureZoomLabel"));
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(2);
  for (QWidget* w : {static_cast<QWidget*>(FitButton), static_cast<QWidget*>(OneToOneButton),
                     static_cast<QWidget*>(ZoomOutButton), static_cast<QWidget*>(ZoomInButton)})
    bar->addWidget(w);
  bar->addWidget(ZoomLabel, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(bar);
  layout->addWidget(View, 1);
  setMinimumSize(0, 0);
  connect(FitButton, &QToolButton::clicked, this, [this] { View->FitToView(); });
  connect(OneToOneButton, &QToolButton::clicked, this, [this] { View->SetZoom(1.0); });
  // A button click has no place on the picture, so the middle of the viewport is kept still.
  connect(ZoomOutButton, &QToolButton::clicked, this,
          [this] { View->ZoomBy(-1, QRectF(View->viewport()->rect()).center()); });
  connect(ZoomInButton, &QToolButton::clicked, this,
          [this] { View->ZoomBy(1, QRectF(View->viewport()->rect()).center()); });
  // Connected only after ZoomLabel exists, because ShowZoom writes to it; the call below shows the
  // starting zoom.
  View->OnZoomChange = [this] { ShowZoom(); };
  ShowZoom();
}

void TPicturePane::ShowZoom() {
  // From 10 percent on whole numbers, below that one decimal: zoom 0.667 shows 67, zoom 0.031
  // shows 3.1.
  const double percent = View->Zoom() * 100;
  ZoomLabel->setText(
      tr("%1 %").arg(percent >= 10 ? QString::number(std::lround(percent)) : QString::number(percent, 'f', 1)));
}
