// SPDX-License-Identifier: GPL-2.0-or-later
#include "AppTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/Unit2.h"
#include "gifimage/GIFImage.h"

// Plays the user's part in the window tests: queued answers replace the file dialogs and message
// boxes, pictures and bytes pass through files, and clicks, drags and keys reach the widgets as
// events. TFakeDialogs and TErrorCollector both take answers from the front of a queue and record
// what was asked, so a test queues its answers before the action that asks. Collectors nest: each
// puts back the boxes it found, so the newest must be destroyed first.
std::optional<std::vector<std::string>> TFakeDialogs::Execute(const TFileDialogSettings& dialog) {
  shared_.Asked.push_back(dialog);
  if (shared_.Answers.empty()) return std::nullopt;
  auto answer = shared_.Answers.front();
  shared_.Answers.pop_front();
  return answer;
}

TErrorCollector::TErrorCollector()
    : previous_(SetErrorBox([this](const std::string& message) { Messages.push_back(message); })),
      previousQuestion_(SetQuestionBox(
          [this](const std::string& message, const std::string& question, const std::vector<std::string>& choices) {
            Messages.push_back(message);
            Questions.push_back(question);
            Choices.push_back(choices);
            // With three choices and no answer queued this returns 2; with no choices at all, -1.
            if (Answers.empty()) return static_cast<int>(choices.size()) - 1;
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
          })) {}

TErrorCollector::~TErrorCollector() {
  SetQuestionBox(previousQuestion_);
  SetErrorBox(previous_);
}

TBitmap MakePicture(int width, int height, const std::function<TColor(int x, int y)>& colour) {
  TBitmap bitmap(width, height, pf24bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetPixelColor(x, y, colour(x, y));
  return bitmap;
}

TBitmap MakeRamp(int width, int height) {
  return MakePicture(width, height, [width, height](int x, int y) {
    // The last column reaches exactly 255: at width 200, x = 199 gives 255 and x = 100 gives 128.
    // The max keeps a one-pixel side from dividing by zero; its channel stays 0.
    const int r = x * 255 / std::max(1, width - 1), g = y * 255 / std::max(1, height - 1);
    return RGB(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>((r + g) / 2));
  });
}

std::string WritePicture(const QTemporaryDir& dir, const std::string& name, const TBitmap& picture) {
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  if (ExtractFileExt(name) == ".gif") {
    TGIFImage gif;
    gif.Assign(picture);
    gif.SaveToFile(path);
  } else {
    TBitmap copy;
    copy.Assign(picture);
    copy.SaveToFile(path);
  }
  return path;
}

std::string WriteBytes(const QTemporaryDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A missing file reads as an empty string, just like an empty one, so two failed reads compare
  // equal unless the caller checks the size.
  out << in.rdbuf();
  return out.str();
}

void ClickRadio(QRadioButton* button) {
  // A radio button ignores clicks beyond its indicator and text, so the centre of a wide one could
  // miss.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void DragTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  // sendEvent delivers at once, so the widget has handled the move on return and the event can
  // live on the stack.
  QApplication::sendEvent(widget, &move);
}

void TypeInto(TMaskEdit* field, const QString& keys) {
  field->setFocus();
  field->selectAll();
  // keyClicks sends nothing for an empty string, which would leave the old text standing.
  if (keys.isEmpty()) {
    QTest::keyClick(field, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(field, keys);
  }
}

void WhenWallpackShown(TGIFForm& dialog, std::function<void()> run) {
  auto* ready = new QTimer(&dialog);
  QObject::connect(ready, &QTimer::timeout, &dialog, [&dialog, ready, run = std::move(run)] {
    if (!dialog.isVisible() || dialog.Progress->isVisible()) return;
    // Stopped before run, which may spin the event loop and let the timer fire again.
    ready->stop();
    run();
  });
  // An interval of 0 checks again on each pass of the event loop; the dialog owns the timer, so
  // polling ends with it.
  ready->start(0);
}
