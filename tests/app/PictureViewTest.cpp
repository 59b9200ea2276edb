// SPDX-License-Identifier: GPL-2.0-or-later
// The window that grows, the large picture view (zoom, pan, the crop frame dragged, placed and zoomed in it) and
// the crop zoom's control, driven through real widget events.

#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QtTest>
#include <cmath>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "converter/WindowSettings.h"

namespace {

// A wheel turned by notches (120 each) at point of widget.
void Wheel(QWidget* widget, QPointF point, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWheelEvent event(point, widget->mapToGlobal(point), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

bool Near(QPointF a, QPointF b, double within = 0.51) {
  return std::abs(a.x() - b.x()) <= within && std::abs(a.y() - b.y()) <= within;
}

}  // namespace

class PictureViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void windowGrowsAndShrinksBackToTheDesign();
  void zoomAndPanKeepTheFrameOnItsPixels();
  void dragAndClickPlaceTheFrame();
  void cropZoomFromTheWheelAndTheSlider();
  void pictureIsDrawnCrispFromTheSource();
  void splitterIsRemembered();

 private:
  void Open(const std::string& path);
  // The window grown to 1600 x 900, the picture view open.
  void Grow();
  TConverter& Conv() { return form_->Converter(); }
  QWidget* Viewport() { return form_->PictureView->viewport(); }

  QTemporaryDir dir_;
  std::string wide_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void PictureViewTest::initTestCase() {
  QVERIFY(dir_.isValid());
  wide_ = WritePicture(dir_, "wide.bmp", MakeRamp(960, 460));
}

void PictureViewTest::init() {
  dialogs_ = {};
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->show();
}

void PictureViewTest::cleanup() {
  QVERIFY(errors_->Messages.empty());
  form_.reset();
  errors_.reset();
}

void PictureViewTest::Open(const std::string& path) {
  dialogs_.Answers.push_back(std::vector<std::string>{path});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

void PictureViewTest::Grow() {
  form_->resize(1600, 900);
  QCoreApplication::processEvents();
  QVERIFY(form_->PictureView->viewport()->width() > 300);
}

void PictureViewTest::windowGrowsAndShrinksBackToTheDesign() {
  using namespace WindowLayout;
  // The design's client area below the menu bar.
  const QSize design(kClientWidth, form_->menuBar()->sizeHint().height() + kClientHeight + kStatusHeight);
  QCOMPARE(form_->size(), design);
  QCOMPARE(form_->minimumSize(), design);
  QVERIFY(form_->maximumSize().width() > design.width());  // not fixed
  const auto designPlaces = [&] {
    QCOMPARE(form_->PaintBox1->geometry(), QRect(0, 0, 249, 281));
    QCOMPARE(form_->RadioGroup2->geometry(), QRect(368, 216, 105, 129));
    QCOMPARE(form_->Button1->geometry(), QRect(8, 288, 97, 25));
    QCOMPARE(form_->Adjust->geometry().topLeft(), QPoint(kAdjustLeft, 0));
  };
  // The first size: the picture's pane closed, "Device view", "Presets" and the status line where they were.
  designPlaces();
  QCOMPARE(form_->PicturePane->width(), 0);
  QCOMPARE(QRect(form_->DeviceView->mapTo(form_->Central, QPoint(0, 0)), form_->DeviceView->size()),
           QRect(kPreviewLeft, 0, kPreviewWidth, kPanelHeight));
  QCOMPARE(form_->Presets->pos(), QPoint(kPresetsLeft, 0));
  QCOMPARE(form_->Status->StatusLabel->y(), kClientHeight + 2);
  const QRect compare = form_->Status->CompareButton->geometry();

  // Grown: the room goes to the picture view and the device view; the rest keeps its place from the right edge
  // and the foot.
  Grow();
  designPlaces();
  QVERIFY(form_->PicturePane->width() >= 1600 - kClientWidth - 8);
  QCOMPARE(form_->DeviceView->height(), kPanelHeight + 900 - design.height());
  QCOMPARE(form_->Presets->pos(), QPoint(kPresetsLeft + 1600 - design.width(), 0));
  QCOMPARE(form_->Status->StatusLabel->y(), form_->Central->height() - kStatusHeight + 2);
  QCOMPARE(form_->Status->CompareButton->geometry(), compare.translated(1600 - design.width(), 900 - design.height()));
  QCOMPARE(form_->Status->StatusLabel->width(), kClientWidth - 176 + 1600 - design.width());
  // The stepper's placing of the status line keeps it at the foot.
  Open(wide_);
  QCOMPARE(form_->Status->StatusLabel->y(), form_->Central->height() - kStatusHeight + 2);

  form_->showMaximized();
  QCoreApplication::processEvents();
  QVERIFY(form_->isMaximized());
  designPlaces();
  QCOMPARE(form_->Status->StatusLabel->geometry().bottom(), form_->Central->height() - 3);

  form_->showNormal();
  form_->resize(design);
  QCoreApplication::processEvents();
  designPlaces();
  QCOMPARE(form_->Presets->pos(), QPoint(kPresetsLeft, 0));
  QCOMPARE(form_->Status->StatusLabel->y(), kClientHeight + 2);
  QCOMPARE(form_->Status->CompareButton->geometry(), compare);
  QCOMPARE(form_->DeviceView->size(), QSize(kPreviewWidth, kPanelHeight));
}

void PictureViewTest::zoomAndPanKeepTheFrameOnItsPixels() {
  Grow();
  form_->CropZoom->ZoomValue->setValue(2);
  Open(wide_);
  TPictureView& view = *form_->PictureView;
  QVERIFY(view.Fitted());
  QVERIFY(Conv().FrameActive);
  const auto frameFollows = [&] {
    const TRect& crop = Conv().CropRect;
    const QRectF frame = view.FrameOnView();
    return Near(frame.topLeft(), view.ToView(QPointF(crop.Left, crop.Top))) &&
           std::abs(frame.width() - crop.Width() * view.Zoom()) < 1e-6;
  };
  QVERIFY(frameFollows());
  // The wheel away from the frame zooms the view about the pointer: the picture point there stays (once the picture
  // is larger than the view both ways, so that it is not centred).
  view.SetZoom(2);
  view.horizontalScrollBar()->setValue(0);
  const QPointF corner(8, 8);
  QVERIFY(!view.FrameOnView().contains(corner));
  const QPointF under = view.ToPicture(corner);
  const double before = view.Zoom();
  Wheel(Viewport(), corner, 3);
  QVERIFY(std::abs(view.Zoom() - before * std::pow(TPictureView::ZoomStep, 3)) < 1e-9);
  QVERIFY(!view.Fitted());
  QVERIFY(Near(view.ToView(under), corner, 1.0));
  QVERIFY(frameFollows());
  // Keys: one to one, in, out, fit.
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);
  QCOMPARE(view.Zoom(), 1.0);
  QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(view.Zoom(), TPictureView::ZoomStep);
  QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(view.Zoom(), 1.0);
  QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
  QVERIFY(view.Fitted());
  // Pan with the middle button, and with Space and the left one: the picture and its frame go with the pointer.
  view.SetZoom(4);
  QVERIFY(view.horizontalScrollBar()->maximum() > 0 && view.verticalScrollBar()->maximum() > 0);
  view.horizontalScrollBar()->setValue(400);
  view.verticalScrollBar()->setValue(300);
  struct Pan {
    Qt::MouseButton button;
    bool space;
  };
  for (const Pan pan : {Pan{Qt::MiddleButton, false}, Pan{Qt::LeftButton, true}}) {
    const QRectF frame = view.FrameOnView();
    const TRect crop = Conv().CropRect;
    if (pan.space) QTest::keyPress(&view, Qt::Key_Space);
    const QPoint from(200, 150), to(150, 120);
    QTest::mousePress(Viewport(), pan.button, {}, from);
    DragTo(Viewport(), to, pan.button);
    QTest::mouseRelease(Viewport(), pan.button, {}, to);
    if (pan.space) QTest::keyRelease(&view, Qt::Key_Space);
    QVERIFY(Conv().CropRect == crop);  // panning moves no frame
    QVERIFY(Near(view.FrameOnView().topLeft(), frame.topLeft() + QPointF(to - from)));
    QVERIFY(frameFollows());
  }
}

void PictureViewTest::dragAndClickPlaceTheFrame() {
  Grow();
  form_->CropZoom->ZoomValue->setValue(3);
  Open(wide_);
  TPictureView& view = *form_->PictureView;
  view.SetZoom(1);
  view.horizontalScrollBar()->setValue(0);
  view.verticalScrollBar()->setValue(0);
  const TRect start = Conv().CropRect;
  const QImage wallpaper = form_->Image2->Picture();
  // A drag inside the frame moves it by whole picture pixels; its release renders properly.
  const QPoint from = view.FrameOnView().center().toPoint();
  QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
  DragTo(Viewport(), from + QPoint(-37, 21), Qt::LeftButton);
  QVERIFY(Conv().Dragging);
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, from + QPoint(-37, 21));
  QVERIFY(!Conv().Dragging);
  QCOMPARE(Conv().CropRect, Rect(start.Left - 37, start.Top + 21, start.Right - 37, start.Bottom + 21));
  QVERIFY(form_->Image2->Picture() != wallpaper);
  // The paint box shows the same frame.
  const TRect shown = Conv().ShownCropFrame();
  QCOMPARE(shown.Left, static_cast<int>(Conv().CropRect.Left * static_cast<long double>(Conv().DisplayScale)));
  // At another zoom a click beside the frame puts its centre there.
  view.SetZoom(0.5);
  const QPointF target = view.ToView(QPointF(180, 250));
  QVERIFY(!view.FrameOnView().contains(target));
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, target.toPoint());
  const TRect& crop = Conv().CropRect;
  QVERIFY(std::abs((crop.Left + crop.Right) / 2.0 - 180) <= 1.5);
  QVERIFY(std::abs((crop.Top + crop.Bottom) / 2.0 - 250) <= 1.5);
  QCOMPARE(crop.Width(), start.Width());
  // A click near the corner: the frame is held inside the picture.
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, view.ToView(QPointF(2, 2)).toPoint());
  QCOMPARE(QPoint(Conv().CropRect.Left, Conv().CropRect.Top), QPoint(0, 0));
  QVERIFY(Conv().FramePlaced);
}

void PictureViewTest::cropZoomFromTheWheelAndTheSlider() {
  Grow();
  Open(wide_);
  TPictureView& view = *form_->PictureView;
  TCropZoomPanel& zoom = *form_->CropZoom;
  QVERIFY(zoom.ZoomSlider->isEnabled());
  QCOMPARE(Conv().MaxCropZoom(), 10.0);
  // The whole picture's band is the frame at zoom 1 (not movable): the wheel over the picture zooms the view.
  QVERIFY(view.FrameOnView().isEmpty());
  zoom.ZoomSlider->setValue(TCropZoomPanel::SliderSteps / 2);  // half way on the logarithmic scale: sqrt(10)
  QCOMPARE(Conv().CropZoom, 3.16);
  QCOMPARE(zoom.ZoomValue->value(), 3.16);
  const TRect before = Conv().CropRect;
  const double viewZoom = view.Zoom();
  Wheel(Viewport(), view.FrameOnView().center(), 2);
  QCOMPARE(view.Zoom(), viewZoom);
  QVERIFY(std::abs(Conv().CropZoom - std::round(3.16 * 1.21 * 100) / 100) < 0.011);
  QVERIFY(Conv().CropRect.Width() < before.Width());
  QVERIFY(std::abs((Conv().CropRect.Left + Conv().CropRect.Right) - (before.Left + before.Right)) <= 2);
  // Ctrl and the wheel over the frame zoom the view.
  Wheel(Viewport(), view.FrameOnView().center(), 1, Qt::ControlModifier);
  QVERIFY(view.Zoom() > viewZoom);
  // Held at one to one, and remembered as set.
  zoom.ZoomValue->setValue(50);
  QCOMPARE(Conv().CropScale, 1.0);
  QCOMPARE(Conv().CropRect.Width(), 96);
  QCOMPARE(zoom.ZoomSlider->value(), TCropZoomPanel::SliderSteps);
  QCOMPARE(form_->CurrentSettings().Render.CropZoom, 50.0);
  // Custom fit has no zoom.
  ClickRadio(form_->RG1->Button(2));
  QVERIFY(!zoom.ZoomSlider->isEnabled());
}

void PictureViewTest::pictureIsDrawnCrispFromTheSource() {
  Grow();
  Open(wide_);
  TPictureView& view = *form_->PictureView;
  view.SetZoom(4);
  view.horizontalScrollBar()->setValue(4 * 300);
  view.verticalScrollBar()->setValue(4 * 200);
  const QImage shot = Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = shot.devicePixelRatio();
  const TBitmap& source = Conv().SourceBitmap();
  // Every screen pixel of a 4 x 4 square is its source pixel's colour, away from the frame.
  int checked = 0;
  for (int y = 40; y < 120; y += 3)
    for (int x = 40; x < 200; x += 5) {
      const QPointF p = view.ToPicture(QPointF(x + 0.5, y + 0.5));
      const QColor expected = ToQColor(source.GetPixelColor(static_cast<int>(p.x()), static_cast<int>(p.y())));
      QCOMPARE(shot.pixelColor(QPoint(int(x * ratio), int(y * ratio))), expected);
      ++checked;
    }
  QVERIFY(checked > 100);
  // Zoomed out, the view is drawn from the source's halvings, never larger than the view.
  view.SetZoom(0.125);
  QVERIFY(!Viewport()->grab().isNull());
}

void PictureViewTest::splitterIsRemembered() {
  auto store = std::make_unique<TMemorySettingsStore>();
  TMemorySettingsStore& values = *store;
  form_->UseSettings(std::move(store));
  Grow();
  form_->ViewSplitter->setSizes({500, 400});
  const QList<int> sizes = form_->ViewSplitter->sizes();
  form_->SaveSettings();
  QVERIFY(values.Values.count("view/splitter") == 1);
  const TMemorySettingsStore saved = values;

  TForm1 again;
  again.resize(1600, 900);
  again.show();
  again.UseSettings(std::make_unique<TMemorySettingsStore>(saved));
  QCoreApplication::processEvents();
  QCOMPARE(again.ViewSplitter->sizes(), sizes);
  // "Defaults" leaves the user's share of the room alone; the design's (no state) closes the picture's pane.
  TWindowSettings design;
  again.ApplySettings(design);
  QCOMPARE(again.ViewSplitter->sizes().value(0), 0);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  PictureViewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PictureViewTest.moc"
