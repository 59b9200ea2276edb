// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TPictureView: the large picture to work in, beside the device view in the window's splitter. It draws the
// converter's source picture (the turned picture the crop frame lies on) at the view's own resolution: whole
// screen pixels per picture pixel from one to one on, never smoothed, and below that from a pyramid of halvings
// of the source, so that a large photo is neither the paint box's shrink enlarged nor resampled whole on every
// paint. A checkerboard lies under the picture's rectangle. The crop frame is drawn at every zoom where the
// converter holds it (CropRect, picture pixels).
//
// Zoom: the wheel (at the pointer), Ctrl+plus and Ctrl+minus, Ctrl+0 fits the picture into the view (and keeps
// it fitted as the view's size changes), Ctrl+1 shows it one to one. Pan: the scroll bars, a drag with the middle
// button, or with the left one while Space is held. A left drag inside the frame moves it, a left click elsewhere
// places the frame's centre there (and drags on from there); the frame's corner is always a whole picture pixel.
// The wheel over the frame changes the crop zoom instead (Ctrl held: the view's zoom there too).
//
// TPicturePane holds the view below its buttons ("Fit", "1:1", "-", "+") and the zoom shown.

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/panels/Panel.h"

class TPictureView : public QAbstractScrollArea, public TWindowPanel {
 public:
  explicit TPictureView(QWidget* parent);

  // Screen pixels (device-independent) per picture pixel.
  double Zoom() const { return zoom_; }
  // The zoom held to MinZoom .. MaxZoom, the picture point under anchor (a viewport point) kept there.
  void SetZoom(double zoom, QPointF anchor);
  void SetZoom(double zoom) { SetZoom(zoom, QRectF(viewport()->rect()).center()); }
  // Zoom by steps of ZoomStep (negative: out) about anchor.
  void ZoomBy(int steps, QPointF anchor);
  // The picture fitted into the view, and kept fitted while the view's size changes, until the zoom changes.
  void FitToView();
  bool Fitted() const { return fitted_; }
  static constexpr double ZoomStep = 1.25;
  static constexpr double MinZoom = 1.0 / 256;
  static constexpr double MaxZoom = 64;

  // Viewport point and picture point, each way.
  QPointF ToPicture(QPointF point) const;
  QPointF ToView(QPointF point) const;
  // The crop frame on the viewport; empty when the converter shows none.
  QRectF FrameOnView() const;
  // The picture's size; 0 x 0 for none.
  QSize PictureSize() const { return size_; }

  // A drag or click asks for the frame's corner at origin (picture pixels); quick while the drag goes on, not
  // for its end.
  std::function<void(TPoint origin, bool quick)> OnMoveFrame;
  // The wheel over the frame: the crop zoom times factor.
  std::function<void(double factor)> OnCropZoom;
  // The zoom changed (the pane's label).
  std::function<void()> OnZoomChange;

  // The picture anew when the converter shows another one; the frame repainted.
  void Refresh(TConverter& converter) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // The zoom that fits the picture into the viewport (at most one to one for a small picture... and at most
  // MaxZoom).
  double FitZoom() const;
  // The scroll bars' ranges for the zoom, and where the picture starts when it is smaller than the viewport.
  void UpdateScrollBars();
  QPointF Origin() const;
  // The pyramid's level k (the source halved k times), made when first asked for.
  const QImage& Level(int k);
  // The frame's corner for a drag at viewport point, a whole picture pixel.
  TPoint DraggedCorner(QPointF point) const;

  TConverter* converter_ = nullptr;
  // What the picture shown was made from, to see when the converter shows another.
  const void* sourceRows_ = nullptr;
  QSize size_;
  std::vector<QImage> levels_;
  double zoom_ = 1.0;
  bool fitted_ = true;
  // The drags: panning (from the viewport point and scroll values), or moving the frame (the picture point grabbed
  // and the frame's corner then).
  enum TDrag { dgNone, dgPan, dgFrame } drag_ = dgNone;
  QPoint dragFrom_;
  QPoint scrollFrom_;
  QPointF grabbed_;
  QPointF cornerFrom_;
  bool space_ = false;
};

class TPicturePane : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TPicturePane)

 public:
  explicit TPicturePane(QWidget* parent);
  TPictureView* View;
  QToolButton* FitButton;
  QToolButton* OneToOneButton;
  QToolButton* ZoomOutButton;
  QToolButton* ZoomInButton;
  QLabel* ZoomLabel;

 private:
  void ShowZoom();
};
