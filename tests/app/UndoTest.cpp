// SPDX-License-Identifier: GPL-2.0-or-later
// Nothing lost: undo and redo in the main window and the wallpack editor, driven through real key and mouse
// events (each kind of edit undone and done again, a drag as one step, a new picture as a new history); the
// editor asking before unsaved edits go, and "Skip all" for files that cannot be read.

#include <QFile>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>

#include "AppTestSupport.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "converter/WallpackEditor.h"

class UndoTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void everyKindOfEditIsUndoneAndRedone();
  void aDragIsOneStep();
  void anotherPictureStartsANewHistory();
  void theEditorUndoesItsEdits();
  void closingAsksForUnsavedEdits();
  void skipAllSkipsEveryBadFile();

 private:
  // Lets the history see the end of the action just sent.
  static void Settle() { QCoreApplication::processEvents(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(form_.get(), static_cast<Qt::Key>(key), modifiers);
    Settle();
  }
  TConverter& Conv() { return form_->Converter(); }
  // "Make Wallpack" on files with run in the open dialog; the dialog is closed afterwards if run left it open.
  void InEditor(const std::vector<std::string>& files, const std::function<void(TGIFForm&)>& run) {
    dialogs_.Answers.push_back(files);
    form_->OnWallpackDialog = [run](TGIFForm& dialog) {
      WhenWallpackShown(dialog, [&dialog, run] {
        run(dialog);
        if (dialog.isVisible()) dialog.QDialog::reject();
      });
    };
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
  }

  QTemporaryDir dir_;
  std::string tall_, wide_, damaged_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void UndoTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
  wide_ = WritePicture(dir_, "wide.bmp", MakeRamp(900, 300));
  damaged_ = WriteBytes(dir_, "damaged.bmp", std::string("BM\x10\0\0\0garbage", 13));
}

void UndoTest::init() {
  dialogs_ = {};
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  dialogs_.Answers.push_back(std::vector<std::string>{tall_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  Settle();
  QVERIFY(Conv().FrameActive);
}

void UndoTest::cleanup() {
  form_.reset();
  errors_.reset();
}

// A setting (a swatch clicked), the crop frame moved by keys, a turn and a mirror and a size typed: Ctrl+Z takes
// each back in turn, Ctrl+Shift+Z and Ctrl+Y do them again, and the wallpaper is each time the one it was.
void UndoTest::everyKindOfEditIsUndoneAndRedone() {
  QVERIFY(!form_->History->UndoAction->isEnabled());
  struct State {
    int background, rotate;
    bool mirror;
    int cropTop, width;
    QImage wallpaper;
  };
  const auto now = [this] {
    return State{Conv().BackgroundLevel, Conv().Rotate,          Conv().Mirror,
                 Conv().CropRect.Top,    Conv().ReadWallWidth(), ToQImage(Conv().Wallpaper())};
  };
  std::vector<State> states{now()};
  const std::vector<std::function<void()>> edits = {
      [this] {
        QTest::mouseClick(form_->P[2], Qt::LeftButton);
        Settle();
      },
      [this] {
        form_->PaintBox1->setFocus();
        QTest::keyClick(form_->PaintBox1, Qt::Key_Down, Qt::ShiftModifier);
        Settle();
      },
      [this] { Key(Qt::Key_R, Qt::ControlModifier); },
      [this] { Key(Qt::Key_M, Qt::ControlModifier); },
      [this] {
        TypeInto(form_->MaskEdit1, QStringLiteral("48"));
        Settle();
      },
  };
  for (const auto& edit : edits) {
    edit();
    states.push_back(now());
  }
  QCOMPARE(states[1].background, 192);
  QCOMPARE(states[2].cropTop, states[1].cropTop + 10);
  QCOMPARE(states[3].rotate, 90);
  QVERIFY(states[4].mirror);
  QCOMPARE(states[5].width, 48);
  const auto same = [](const State& a, const State& b) {
    return a.background == b.background && a.rotate == b.rotate && a.mirror == b.mirror && a.cropTop == b.cropTop &&
           a.width == b.width && a.wallpaper == b.wallpaper;
  };
  form_->setFocus();
  for (std::size_t i = states.size() - 1; i-- > 0;) {
    Key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(same(now(), states[i]), std::to_string(i).c_str());
  }
  QVERIFY(!form_->History->UndoAction->isEnabled());
  for (std::size_t i = 1; i < states.size(); ++i) {
    i % 2 ? Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier) : Key(Qt::Key_Y, Qt::ControlModifier);
    QVERIFY2(same(now(), states[i]), std::to_string(i).c_str());
  }
  QVERIFY(!form_->History->RedoAction->isEnabled());
}

// The crop frame dragged and a slider dragged: press to release is one step, whatever renders on the way.
void UndoTest::aDragIsOneStep() {
  const int top = Conv().CropRect.Top;
  QTest::mousePress(form_->PaintBox1, Qt::LeftButton, {}, QPoint(100, 10));
  for (int y : {20, 30, 40}) DragTo(form_->PaintBox1, QPoint(100, y), Qt::LeftButton);
  QTest::mouseRelease(form_->PaintBox1, Qt::LeftButton, {}, QPoint(100, 40));
  Settle();
  QVERIFY(Conv().CropRect.Top > top);
  QSlider* slider = form_->Adjust->BrightnessSlider;
  const int brightness = slider->value();
  const QPoint handle = slider->rect().center();
  QTest::mousePress(slider, Qt::LeftButton, {}, handle);
  for (int dx : {10, 20, 30}) DragTo(slider, handle + QPoint(dx, 0), Qt::LeftButton);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(30, 0));
  Settle();
  QVERIFY(slider->value() != brightness);
  Key(Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(slider->value(), brightness);
  QVERIFY(Conv().CropRect.Top > top);
  Key(Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Conv().CropRect.Top, top);
  QVERIFY(!form_->History->UndoAction->isEnabled());
}

// The history belongs to the picture shown: another picture starts a new one.
void UndoTest::anotherPictureStartsANewHistory() {
  Key(Qt::Key_R, Qt::ControlModifier);
  QVERIFY(form_->History->UndoAction->isEnabled());
  dialogs_.Answers.push_back(std::vector<std::string>{wide_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  Settle();
  QCOMPARE(Conv().LoadedFile(), wide_);
  QVERIFY(!form_->History->UndoAction->isEnabled());
  Key(Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Conv().LoadedFile(), wide_);
  QCOMPARE(Conv().Rotate, 90);
}

// A move and Delete are undone in the editor with Ctrl+Z and done again with Ctrl+Y.
void UndoTest::theEditorUndoesItsEdits() {
  std::vector<std::vector<std::string>> orders;
  bool editedAtStart = true;
  InEditor({tall_, wide_}, [&](TGIFForm& dialog) {
    const auto order = [&] {
      std::vector<std::string> sources;
      for (std::size_t i = 0; i < dialog.Editor().Pack().Count(); ++i)
        sources.push_back(dialog.Editor().Pack().Frame(i).Source);
      return sources;
    };
    QTest::mouseClick(dialog.Thumbnails[0], Qt::LeftButton);
    Settle();
    editedAtStart = dialog.Editor().Edited();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Right, Qt::ControlModifier);  // frame 0 moves right
    QTest::keyClick(&dialog, Qt::Key_Delete);                      // and is removed
    orders.push_back(order());
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Z, Qt::ControlModifier},
                                         {Qt::Key_Z, Qt::ControlModifier},
                                         {Qt::Key_Y, Qt::ControlModifier}}) {
      QTest::keyClick(&dialog, key, modifiers);
      orders.push_back(order());
    }
  });
  QVERIFY(!editedAtStart);
  QCOMPARE(orders, (std::vector<std::vector<std::string>>{{wide_}, {wide_, tall_}, {tall_, wide_}, {wide_, tall_}}));
}

// Cancel, Escape and closing the main window with frames edited ask: "Save" saves (after its name), "Cancel" and
// a closed box keep the editor open with its edits, "Discard" closes it with nothing written. A pack not edited
// closes without a question.
void UndoTest::closingAsksForUnsavedEdits() {
  const std::string saved = dir_.filePath("kept.gif").toStdString();
  struct Case {
    const char* name;
    std::function<void(TGIFForm&)> close;
    std::deque<int> answers;
    bool open;     // the editor stays open
    bool written;  // the pack saved
    bool windowOpen;
  };
  const auto cancel = [](TGIFForm& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); };
  const auto escape = [](TGIFForm& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
  const Case cases[] = {
      {"Cancel, then Cancel", cancel, {1}, true, false, true},
      {"Escape, box closed", escape, {-1}, true, false, true},
      {"Cancel, then Discard", cancel, {2}, false, false, true},
      {"Escape, then Save", escape, {0}, false, true, true},
      {"closing the window (Ctrl+Q, Ctrl+W), then Cancel",
       [this](TGIFForm&) { form_->close(); },
       {1},
       true,
       false,
       true},
      {"closing the window, then Discard", [this](TGIFForm&) { form_->close(); }, {2}, false, false, false},
  };
  for (const Case& c : cases) {
    QFile::remove(QString::fromStdString(saved));
    errors_->Questions.clear();
    errors_->Answers = c.answers;
    bool open = false;
    std::size_t frames = 0;
    InEditor({tall_, wide_}, [&](TGIFForm& dialog) {
      dialog.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      QTest::mouseClick(dialog.Thumbnails[0], Qt::LeftButton);
      QTest::mouseClick(dialog.RemoveButton, Qt::LeftButton);
      if (c.answers.front() == 0) dialogs_.Answers.push_back(std::vector<std::string>{saved});
      c.close(dialog);
      Settle();
      open = dialog.isVisible();
      frames = dialog.Editor().Pack().Count();
      if (open) dialog.QDialog::reject();
    });
    Settle();
    QVERIFY2(errors_->Questions == std::vector<std::string>{"Save them before closing?"}, c.name);
    QVERIFY2(open == c.open, c.name);
    QVERIFY2(frames == 1, c.name);  // the edit is still there while the box is answered
    QVERIFY2(QFile::exists(QString::fromStdString(saved)) == c.written, c.name);
    QVERIFY2(form_->isVisible() == c.windowOpen, c.name);
    if (!form_->isVisible()) form_->show();
  }
  // Not edited: no question.
  errors_->Questions.clear();
  InEditor({tall_}, [](TGIFForm& dialog) { QTest::mouseClick(dialog.Button1, Qt::LeftButton); });
  QVERIFY(errors_->Questions.empty());
}

// "Skip all" skips the file and every further one that cannot be read, without asking again.
void UndoTest::skipAllSkipsEveryBadFile() {
  errors_->Answers = {1};
  int thumbnails = -1;
  InEditor({damaged_, tall_, damaged_, wide_, damaged_},
           [&](TGIFForm& dialog) { thumbnails = static_cast<int>(dialog.Thumbnails.size()); });
  QCOMPARE(thumbnails, 2);
  QCOMPARE(errors_->Questions.size(), std::size_t(1));
}

QTEST_MAIN(UndoTest)
#include "UndoTest.moc"
