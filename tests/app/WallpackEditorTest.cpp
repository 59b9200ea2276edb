// SPDX-License-Identifier: GPL-2.0-or-later
// The wallpack dialog as an editor, driven through real widget events: thumbnails clicked, buttons, keys and drops,
// the main window used to edit the chosen frame; the file dialogs and message boxes answered by fakes.

#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "AppTestSupport.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "converter/Wallpack.h"
#include "converter/WallpackEditor.h"
#include "platform/Graphic.h"

class WallpackEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void aChosenFrameIsEditedInTheMainWindow();
  void buttonsKeysAndDropsArrangeTheFrames();
  void packsAndProjectsOpenAndSave();
  void aBadFileIsSkippedOrStopsThePack();
  void theStepperShowsEachFrameOfAnAnimation();
  void theDialogStepsOffTheWindowWhereTheScreenHasRoom();
  void aDraggedThumbnailMovesItsFrame();
  void aPackOrAProjectOpensInTheEditorDirectly();
  void aFramesDelayIsSetFromTheStripsMenu();

 private:
  // Runs "Make Wallpack" on files, with edit run in the open dialog; the dialog is then closed with "Save" (the
  // pack saved as saveAs) or, without saveAs, "Cancel".
  void MakeWallpack(const std::vector<std::string>& files, const std::function<void(TGIFForm&)>& edit,
                    const std::optional<std::string>& saveAs);
  std::vector<std::string> Sources(const TGIFForm& dialog) const;
  TConverter& Conv() { return form_->Converter(); }

  QTemporaryDir dir_;
  std::string tall_, black_, white_, grey_, damaged_, pack_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void WallpackEditorTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
  black_ = WritePicture(dir_, "black.bmp", MakePicture(120, 100, [](int, int) { return clBlack; }));
  white_ = WritePicture(dir_, "white.gif", MakePicture(64, 200, [](int, int) { return clWhite; }));
  grey_ = WritePicture(dir_, "grey.bmp", MakePicture(300, 50, [](int, int) { return RGB(128, 128, 128); }));
  damaged_ = WriteBytes(dir_, "damaged.bmp", std::string("BM\x10\0\0\0garbage", 13));
  // A pack of three frames: black, white, grey (an animated GIF too).
  TWallpack pack;
  for (const std::string& file : {black_, white_, grey_}) pack.Add(file, TRenderSettings{});
  pack_ = dir_.filePath("three.gif").toStdString();
  pack.SaveToFile(pack_);
}

void WallpackEditorTest::init() {
  dialogs_ = {};
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->show();
}

void WallpackEditorTest::cleanup() {
  form_.reset();
  errors_.reset();
}

void WallpackEditorTest::MakeWallpack(const std::vector<std::string>& files, const std::function<void(TGIFForm&)>& edit,
                                      const std::optional<std::string>& saveAs) {
  dialogs_.Answers.push_back(files);
  form_->OnWallpackDialog = [this, edit, saveAs](TGIFForm& dialog) {
    WhenWallpackShown(dialog, [this, &dialog, edit, saveAs] {
      edit(dialog);
      if (saveAs) dialogs_.Answers.push_back(std::vector<std::string>{*saveAs});
      QTest::mouseClick(saveAs ? dialog.Button2 : dialog.Button1, Qt::LeftButton);
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);  // never hang the suite
  };
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
}

std::vector<std::string> WallpackEditorTest::Sources(const TGIFForm& dialog) const {
  std::vector<std::string> sources;
  for (std::size_t i = 0; i < dialog.Editor().Pack().Count(); ++i) {
    const TWallpackFrame& frame = dialog.Editor().Pack().Frame(i);
    sources.push_back(frame.Source + (frame.SourceFrame ? "#" + std::to_string(frame.SourceFrame) : ""));
  }
  return sources;
}

// A click on a thumbnail hands its frame to the main window (picture, settings, commands that would conflict
// off); a setting changed there and a moved crop frame become the frame, its thumbnail included, and the pack
// saved is the model's render of those settings. Afterwards the window shows its own picture and settings again.
void WallpackEditorTest::aChosenFrameIsEditedInTheMainWindow() {
  dialogs_.Answers.push_back(std::vector<std::string>{black_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  const QImage before = ToQImage(Conv().Wallpaper());
  const std::string saved = dir_.filePath("edited.gif").toStdString();
  TRenderSettings edited;
  QImage thumbnail;
  bool commandsOff = false, imageShown = false;
  MakeWallpack(
      {grey_, tall_},
      [&](TGIFForm& dialog) {
        QVERIFY(!dialog.isModal());
        QTest::mouseClick(dialog.Thumbnails[1], Qt::LeftButton);
        QCOMPARE(Conv().LoadedFile(), tall_);
        commandsOff = !form_->Button1->isEnabled() && !form_->Button2->isEnabled();
        imageShown = form_->Image2->isVisible();
        QTest::mouseClick(form_->P[3], Qt::LeftButton);  // white ground
        ClickRadio(form_->RadioGroup1->Button(0));       // nearest
        form_->PaintBox1->setFocus();
        QTest::keyClick(form_->PaintBox1, Qt::Key_Down, Qt::ShiftModifier);  // the frame 10 pixels down
        const TWallpackFrame& frame = dialog.Editor().Pack().Frame(1);
        edited = frame.Settings;
        QCOMPARE(ToQImage(frame.Wallpaper), ToQImage(Conv().Wallpaper()));
        thumbnail = dialog.Thumbnails[1]->Picture();
        QVERIFY(dialog.Editor().Edited());
      },
      saved);
  QVERIFY(commandsOff);
  QVERIFY(imageShown);
  QCOMPARE(edited.BackgroundLevel, 255);
  QCOMPARE(edited.DitherMode, dmNearest);
  QVERIFY(edited.CropOrigin.has_value());
  QCOMPARE(edited.CropOrigin->X, 0);
  QCOMPARE(edited.CropOrigin->Y, 10 + 250);  // fit width places the frame in the middle

  TWallpack expected;
  expected.Add(grey_, TRenderSettings{});
  expected.Add(tall_, edited);
  QCOMPARE(ToQImage(expected.Frame(1).Wallpaper), thumbnail);
  const std::string model = dir_.filePath("model.gif").toStdString();
  expected.SaveToFile(model);
  QCOMPARE(ReadBytes(saved), ReadBytes(model));

  // The window's own picture, wallpaper, settings and commands again.
  QCOMPARE(Conv().LoadedFile(), black_);
  QCOMPARE(ToQImage(Conv().Wallpaper()), before);
  QCOMPARE(form_->P[0]->BevelInner(), bvLowered);
  QCOMPARE(form_->RadioGroup1->ItemIndex(), 1);
  QVERIFY(form_->Button1->isEnabled() && form_->Button2->isEnabled());
  QVERIFY(errors_->Messages.empty());
}

// Add (the open dialog, a drop), Replace, Remove and the moves, by button and by key, each on the chosen frame;
// "Save" then writes the frames as they stand.
void WallpackEditorTest::buttonsKeysAndDropsArrangeTheFrames() {
  struct Step {
    const char* what;
    std::function<void(TGIFForm&)> run;
    std::vector<std::string> sources;  // afterwards
    int chosen;
  };
  const auto click = [](QPushButton* TGIFForm::*button) {
    return [button](TGIFForm& d) { QTest::mouseClick(d.*button, Qt::LeftButton); };
  };
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [k, m](TGIFForm& d) { QTest::keyClick(&d, k, m); };
  };
  const std::vector<Step> steps = {
      {"Add... answers white",
       [&](TGIFForm& d) {
         dialogs_.Answers.push_back(std::vector<std::string>{white_});
         click (&TGIFForm::AddButton)(d);
       },
       {black_, grey_, white_},
       2},
      {"Ctrl+Left", key(Qt::Key_Left, Qt::ControlModifier), {black_, white_, grey_}, 1},
      {"< button", click(&TGIFForm::LeftButton), {white_, black_, grey_}, 0},
      {"Ctrl+Left at the first stays", key(Qt::Key_Left, Qt::ControlModifier), {white_, black_, grey_}, 0},
      {"> button", click(&TGIFForm::RightButton), {black_, white_, grey_}, 1},
      {"Right key chooses the next", key(Qt::Key_Right), {black_, white_, grey_}, 2},
      {"Ctrl+Right at the last stays", key(Qt::Key_Right, Qt::ControlModifier), {black_, white_, grey_}, 2},
      {"Replace... answers wide",
       [&](TGIFForm& d) {
         dialogs_.Answers.push_back(std::vector<std::string>{tall_});
         click (&TGIFForm::ReplaceButton)(d);
       },
       {black_, white_, tall_},
       2},
      {"Delete", key(Qt::Key_Delete), {black_, white_}, 1},
      {"Remove button", click(&TGIFForm::RemoveButton), {black_}, 0},
      {"a drop of two files",
       [&](TGIFForm& d) {
         QMimeData data;
         data.setUrls(
             {QUrl::fromLocalFile(QString::fromStdString(grey_)), QUrl::fromLocalFile(QString::fromStdString(white_))});
         QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&d, &enter);
         QVERIFY(enter.isAccepted());
         QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&d, &drop);
         QTRY_COMPARE(d.Editor().Pack().Count(), std::size_t(3));  // added once the drop has ended
       },
       {black_, grey_, white_},
       2},
  };
  const std::string saved = dir_.filePath("arranged.gif").toStdString();
  MakeWallpack(
      {black_, grey_},
      [&](TGIFForm& dialog) {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        for (const Step& step : steps) {
          step.run(dialog);
          QVERIFY2(Sources(dialog) == step.sources, step.what);
          QVERIFY2(dialog.Editor().Selected() == std::size_t(step.chosen), step.what);
          QVERIFY2(dialog.Thumbnails.size() == static_cast<int>(step.sources.size()), step.what);
          QVERIFY2(dialog.Names[step.chosen]->font().bold(), step.what);
        }
      },
      saved);
  TWallpack expected;
  for (const std::string& file : {black_, grey_, white_}) expected.Add(file, TRenderSettings{});
  const std::string model = dir_.filePath("arranged-model.gif").toStdString();
  expected.SaveToFile(model);
  QCOMPARE(ReadBytes(saved), ReadBytes(model));
  QVERIFY(errors_->Messages.empty());
}

// "Open pack..." brings a pack's frames back as fixed wallpapers, saved again byte for byte; "Save project..." and
// "Open project..." give the same frames; a project whose picture went missing says so and keeps the pack's frame.
void WallpackEditorTest::packsAndProjectsOpenAndSave() {
  const std::string again = dir_.filePath("again.gif").toStdString();
  const std::string project = dir_.filePath("pack.json").toStdString();
  const std::string gone = WritePicture(dir_, "gone.bmp", MakePicture(50, 50, [](int, int) { return clWhite; }));
  MakeWallpack(
      {black_},
      [&](TGIFForm& dialog) {
        dialogs_.Answers.push_back(std::vector<std::string>{pack_});
        QTest::mouseClick(dialog.OpenPackButton, Qt::LeftButton);
        QCOMPARE(dialog.Editor().Pack().Count(), std::size_t(3));
        QVERIFY(dialog.Editor().Pack().Frame(1).Fixed);
        QCOMPARE(dialog.Thumbnails.size(), 3);
        QCOMPARE(dialog.Names[0]->text(), QStringLiteral("(from the pack)"));
        // A fixed frame can be chosen and moved, but not edited in the main window, which shows its wallpaper alone.
        QTest::mouseClick(dialog.Thumbnails[1], Qt::LeftButton);
        QVERIFY(Conv().LoadedFile().empty());
        QCOMPARE(ToQImage(Conv().Wallpaper()), ToQImage(dialog.Editor().Pack().Frame(1).Wallpaper));
        dialogs_.Answers.push_back(std::vector<std::string>{project});
        QTest::mouseClick(dialog.SaveProjectButton, Qt::LeftButton);
      },
      again);
  QCOMPARE(ReadBytes(again), ReadBytes(pack_));

  // A project with a picture of its own and one that will be missing, beside its pack.
  TWallpack pack;
  pack.Add(black_, TRenderSettings{});
  pack.Add(gone, TRenderSettings{});
  const std::string packFile = dir_.filePath("with-gone.gif").toStdString();
  pack.SaveToFile(packFile);
  const std::string project2 = dir_.filePath("with-gone.json").toStdString();
  SaveWallpackProject(pack, project2, packFile);
  QVERIFY(QFile::remove(QString::fromStdString(gone)));
  MakeWallpack(
      {grey_},
      [&](TGIFForm& dialog) {
        dialogs_.Answers.push_back(std::vector<std::string>{project});
        QTest::mouseClick(dialog.OpenProjectButton, Qt::LeftButton);
        QCOMPARE(dialog.Editor().Pack().Count(), std::size_t(3));  // the project saved above: the pack's frames
        dialogs_.Answers.push_back(std::vector<std::string>{project2});
        QTest::mouseClick(dialog.OpenProjectButton, Qt::LeftButton);
        QCOMPARE(Sources(dialog), (std::vector<std::string>{black_, gone}));
        QVERIFY(dialog.Editor().Pack().Frame(1).Fixed);
      },
      std::nullopt);
  QCOMPARE(errors_->Messages.size(), std::size_t(2));  // and "Cancel" asking about the frames opened
  QVERIFY2(QString::fromStdString(errors_->Messages[0]).startsWith(QStringLiteral("gone.bmp\n")),
           errors_->Messages[0].c_str());
}

// A file that cannot be read is named in a box offering "Skip", "Skip all" and "Stop": Skip goes on without it; Stop
// ends the wallpack with no second box.
void WallpackEditorTest::aBadFileIsSkippedOrStopsThePack() {
  struct Case {
    int answer;
    int thumbnails;  // -1: no dialog
  };
  for (const Case& c : {Case{0, 2}, Case{2, -1}}) {  // Skip, Stop
    errors_->Messages.clear();
    errors_->Answers = {c.answer};
    int shown = -1;
    MakeWallpack(
        {black_, damaged_, grey_}, [&](TGIFForm& dialog) { shown = dialog.Thumbnails.size(); }, std::nullopt);
    QCOMPARE(shown, c.thumbnails);
    QCOMPARE(errors_->Messages, std::vector<std::string>{"damaged.bmp\nBitmap image is not valid"});
    QVERIFY(Conv().SourceBitmap().Empty());  // the window's own picture (none) again
  }
  // In the editor too: "Add..." with a bad file among good ones.
  errors_->Messages.clear();
  errors_->Answers = {0};
  std::vector<std::string> sources;
  MakeWallpack(
      {black_},
      [&](TGIFForm& dialog) {
        dialogs_.Answers.push_back(std::vector<std::string>{damaged_, white_});
        QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
        sources = Sources(dialog);
      },
      std::nullopt);
  QCOMPARE(sources, (std::vector<std::string>{black_, white_}));
  // The bad file's box, then "Cancel" asks about the frame added (and discards it: the collector's last choice).
  QCOMPARE(errors_->Messages.size(), std::size_t(2));
  QCOMPARE(errors_->Questions.back(), std::string("Save them before closing?"));
}

// The stepper shows for a picture of several frames only; its buttons and Ctrl+Page Up / Ctrl+Page Down show each
// frame. An animation becomes a wallpack of its frames with "Add all frames...".
void WallpackEditorTest::theStepperShowsEachFrameOfAnAnimation() {
  dialogs_.Answers.push_back(std::vector<std::string>{black_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QVERIFY(form_->Stepper->FrameLabel->isHidden());
  const int designWidth = form_->Status->StatusLabel->width();

  dialogs_.Answers.push_back(std::vector<std::string>{pack_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QVERIFY(form_->Stepper->FrameLabel->isVisible());
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QVERIFY(form_->Status->StatusLabel->geometry().right() < form_->Stepper->PrevFrameButton->geometry().left());
  struct Step {
    std::function<void()> run;
    int frame;
    TColor centre;
  };
  const Step steps[] = {
      {[] {}, 0, clBlack},
      {[&] { QTest::mouseClick(form_->Stepper->NextFrameButton, Qt::LeftButton); }, 1, clWhite},
      {[&] { QTest::keyClick(form_.get(), Qt::Key_PageDown, Qt::ControlModifier); }, 2, RGB(128, 128, 128)},
      {[&] { QTest::keyClick(form_.get(), Qt::Key_PageDown, Qt::ControlModifier); }, 2, RGB(128, 128, 128)},
      {[&] { QTest::keyClick(form_.get(), Qt::Key_PageUp, Qt::ControlModifier); }, 1, clWhite},
      {[&] { QTest::mouseClick(form_->Stepper->PrevFrameButton, Qt::LeftButton); }, 0, clBlack},
  };
  for (const Step& step : steps) {
    step.run();
    QCOMPARE(form_->ShownFrame(), step.frame);
    QCOMPARE(form_->Stepper->FrameLabel->text(), QStringLiteral("GIF frame %1 of 3").arg(step.frame + 1));
    QCOMPARE(Conv().Wallpaper().GetPixelColor(48, 46), step.centre);
  }

  dialogs_.Answers.push_back(std::vector<std::string>{white_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QVERIFY(form_->Stepper->FrameLabel->isHidden());
  QCOMPARE(form_->Status->StatusLabel->width(), designWidth);

  const std::string saved = dir_.filePath("frames.gif").toStdString();
  MakeWallpack(
      {},
      [&](TGIFForm& dialog) {
        dialogs_.Answers.push_back(std::vector<std::string>{pack_});
        QTest::mouseClick(dialog.AddFramesButton, Qt::LeftButton);
        QCOMPARE(Sources(dialog), (std::vector<std::string>{pack_, pack_ + "#1", pack_ + "#2"}));
        QCOMPARE(form_->ShownFrame(), 2);  // the last frame added is the one edited
      },
      saved);
  QCOMPARE(ReadBytes(saved), ReadBytes(pack_));
  QVERIFY(errors_->Messages.empty());
}

void WallpackEditorTest::theDialogStepsOffTheWindowWhereTheScreenHasRoom() {
  const QRect window(200, 250, 1000, 380), screen(0, 0, 1400, 900);
  const struct {
    const char* name;
    QRect dialog, screen;
    std::optional<QPoint> expected;
  } cases[] = {
      {"below the window", QRect(271, 154, 440, 226), screen, QPoint(271, 630)},
      {"beside it when below is short", QRect(271, 154, 440, 226), QRect(0, 0, 1700, 800), QPoint(1200, 154)},
      {"nowhere fits", QRect(271, 154, 440, 226), QRect(0, 0, 1280, 720), std::nullopt},
      {"clear already", QRect(271, 10, 440, 226), screen, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<QPoint> at = PlaceClearOf(c.dialog, window, c.screen);
    QVERIFY2(at == c.expected, c.name);
  }
}

// A thumbnail dragged past the start distance moves its frame to the gap nearest the drop, marked meanwhile by a
// bar; the frame chosen stays chosen, and edited in the main window, wherever it goes. A shorter press is a click,
// and Escape gives a drag up.
void WallpackEditorTest::aDraggedThumbnailMovesItsFrame() {
  const int near = QApplication::startDragDistance() - 1;
  struct Step {
    const char* what;
    int from;
    int over, dropX;  // where the mouse is let go: dropX pixels right of thumbnail over's left edge
    bool escape;
    int gap;                           // where the bar stands while dragging: before frame gap; -1 no bar
    std::vector<std::string> sources;  // afterwards
    int chosen;
  };
  const std::vector<Step> steps = {
      {"the chosen first frame onto the right of the third", 0, 2, 70, false, 3, {white_, grey_, black_, tall_}, 2},
      {"the last frame to the front, past the chosen", 3, 0, 10, false, 0, {tall_, white_, grey_, black_}, 3},
      {"a frame dropped onto its own place", 1, 1, 60, false, 2, {tall_, white_, grey_, black_}, 3},
      {"a press moved less than the start distance clicks",
       2,
       2,
       10 + near,
       false,
       -1,
       {tall_, white_, grey_, black_},
       2},
      {"Escape gives the drag up", 0, 3, 50, true, 4, {tall_, white_, grey_, black_}, 2},
  };
  const std::string saved = dir_.filePath("dragged.gif").toStdString();
  TRenderSettings edited;
  std::vector<std::string> finalSources;
  int finalChosen = -1;
  MakeWallpack(
      {black_, white_, grey_, tall_},
      [&](TGIFForm& dialog) {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::mouseClick(dialog.Thumbnails[0], Qt::LeftButton);
        const QWidget* mark = dialog.findChild<QWidget*>(QStringLiteral("SelectionMark"));
        for (const Step& step : steps) {
          TImage* thumbnail = dialog.Thumbnails[step.from];
          const QPoint drop =
              QPoint(dialog.Thumbnails[step.over]->x() + step.dropX, thumbnail->y() + 20) - thumbnail->pos();
          QTest::mousePress(thumbnail, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
          DragTo(thumbnail, drop, Qt::LeftButton);
          QVERIFY2(dialog.DropMark->isVisible() == (step.gap >= 0), step.what);
          if (step.gap >= 0) {
            // In the gap: right of the picture before it, left of the one after it.
            const int after = step.gap > 0 ? dialog.Thumbnails[step.gap - 1]->x() + 96 : 0;
            const int before = step.gap < dialog.Thumbnails.size() ? dialog.Thumbnails[step.gap]->x() : after + 2;
            const QRect bar = dialog.DropMark->geometry();
            QVERIFY2(bar.left() >= after - 1 && bar.right() <= before + 1 && bar.height() >= 92, step.what);
          }
          if (step.escape) QTest::keyClick(&dialog, Qt::Key_Escape);
          QTest::mouseRelease(thumbnail, Qt::LeftButton, Qt::NoModifier, drop);
          QVERIFY2(dialog.isVisible(), step.what);
          QVERIFY2(dialog.DropMark->isHidden(), step.what);
          QVERIFY2(Sources(dialog) == step.sources, step.what);
          QVERIFY2(dialog.Editor().Selected() == std::size_t(step.chosen), step.what);
          QVERIFY2(dialog.Names[step.chosen]->font().bold(), step.what);
          QVERIFY2(mark->geometry().left() == dialog.Thumbnails[step.chosen]->x() - 2, step.what);
          QVERIFY2(Conv().LoadedFile() == step.sources[step.chosen], step.what);
          QVERIFY2(dialog.Hint->text().endsWith(QStringLiteral("edit it in the main window")), step.what);
        }
        // What the main window changes goes to the chosen frame where it is now.
        QTest::mouseClick(form_->P[3], Qt::LeftButton);
        finalSources = Sources(dialog);
        finalChosen = static_cast<int>(*dialog.Editor().Selected());
        edited = dialog.Editor().Pack().Frame(*dialog.Editor().Selected()).Settings;
      },
      saved);
  QCOMPARE(edited.BackgroundLevel, 255);
  TWallpack expected;
  for (std::size_t i = 0; i < finalSources.size(); ++i)
    expected.Add(finalSources[i], static_cast<int>(i) == finalChosen ? edited : TRenderSettings{});
  const std::string model = dir_.filePath("dragged-model.gif").toStdString();
  expected.SaveToFile(model);
  QCOMPARE(ReadBytes(saved), ReadBytes(model));
  QVERIFY(errors_->Messages.empty());
}

// "Make Wallpack"'s context menu and its keys open the editor on a pack GIF or a project, no pictures chosen
// first. "Save" writes the frames as the editor holds them, "Cancel" nothing; either way the window then shows its
// picture, its warning and its settings again. A file that cannot be read is named, and no editor opens.
void WallpackEditorTest::aPackOrAProjectOpensInTheEditorDirectly() {
  const std::string cut = dir_.filePath("cut.gif").toStdString();
  QVERIFY(QFile::copy(qEnvironmentVariable("KORVANA_TEST_DATA") + "/gif/hippopotamus.interlaced.truncated.gif",
                      QString::fromStdString(cut)));
  dialogs_.Answers.push_back(std::vector<std::string>{cut});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  ClickRadio(form_->RadioGroup1->Button(3));
  const QImage before = ToQImage(Conv().Wallpaper());
  const QString title = form_->windowTitle(), warning = form_->WarningLabel->text();
  QVERIFY(form_->WarningLabel->isVisible());
  const auto windowAsBefore = [&] {
    QCOMPARE(Conv().LoadedFile(), cut);
    QCOMPARE(ToQImage(Conv().Wallpaper()), before);
    QCOMPARE(form_->RadioGroup1->ItemIndex(), 3);
    QCOMPARE(form_->windowTitle(), title);
    QVERIFY(form_->WarningLabel->isVisible());
    QCOMPARE(form_->WarningLabel->text(), warning);
    QVERIFY(form_->Button2->isEnabled() && form_->EditPackAction->isEnabled());
  };
  // Runs edit in the editor once it shows; records the frames it opened on.
  std::vector<std::string> opened;
  bool fixed = false, commandsOff = false;
  const auto inEditor = [&](const std::function<void(TGIFForm&)>& edit) {
    opened.clear();
    form_->OnWallpackDialog = [&, edit](TGIFForm& dialog) {
      QTimer::singleShot(0, &dialog, [&, edit] {
        opened = Sources(dialog);
        fixed = dialog.Editor().Pack().Count() > 0 && dialog.Editor().Pack().Frame(0).Fixed;
        commandsOff = !form_->Button2->isEnabled() && !form_->EditPackAction->isEnabled() &&
                      !form_->OpenProjectAction->isEnabled();
        edit(dialog);
      });
      QTimer::singleShot(20000, &dialog, &QDialog::reject);  // never hang the suite
    };
  };

  // A right click on "Make Wallpack", "Edit a wallpack...": the pack's frames; one replaced, then saved.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QVERIFY(form_->Button2->toolTip().contains(QStringLiteral("Ctrl+Shift+W")));
  QTest::mouseClick(form_->windowHandle(), Qt::RightButton, Qt::NoModifier,
                    form_->Button2->mapTo(form_.get(), form_->Button2->rect().center()));
  QTRY_VERIFY(form_->WallpackMenu->isVisible());
  QVERIFY(dialogs_.Asked.size() == 1);  // the right click opened no dialog of its own
  const std::string saved = dir_.filePath("reopened.gif").toStdString();
  dialogs_.Answers.push_back(std::vector<std::string>{pack_});
  inEditor([&](TGIFForm& dialog) {
    QTest::mouseClick(dialog.Thumbnails[1], Qt::LeftButton);
    dialogs_.Answers.push_back(std::vector<std::string>{tall_});
    QTest::mouseClick(dialog.ReplaceButton, Qt::LeftButton);
    QCOMPARE(Conv().LoadedFile(), tall_);
    dialogs_.Answers.push_back(std::vector<std::string>{saved});
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  });
  QTest::mouseClick(form_->WallpackMenu, Qt::LeftButton, Qt::NoModifier,
                    form_->WallpackMenu->actionGeometry(form_->EditPackAction).center());
  QCOMPARE(opened, (std::vector<std::string>{"", "", ""}));
  QVERIFY(fixed);
  QVERIFY(commandsOff);
  QCOMPARE(dialogs_.Asked[1].Name, OpenWallpackDialog().Name);
  TWallpack expected;
  expected.Open(pack_);
  expected.Replace(1, tall_);
  const std::string model = dir_.filePath("reopened-model.gif").toStdString();
  expected.SaveToFile(model);
  QCOMPARE(ReadBytes(saved), ReadBytes(model));
  windowAsBefore();

  // Ctrl+Shift+P, "Open a wallpack project...": its frames from their pictures; cancelled, nothing is written.
  TWallpack pack;
  pack.Add(grey_, TRenderSettings{});
  pack.Add(white_, TRenderSettings{});
  const std::string project = dir_.filePath("direct.json").toStdString();
  SaveWallpackProject(pack, project, "");
  dialogs_.Answers.push_back(std::vector<std::string>{project});
  inEditor([&](TGIFForm& dialog) {
    QTest::mouseClick(dialog.Thumbnails[0], Qt::LeftButton);
    QTest::mouseClick(form_->P[3], Qt::LeftButton);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  });
  const std::size_t asked = dialogs_.Asked.size();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(opened, (std::vector<std::string>{grey_, white_}));
  QCOMPARE(dialogs_.Asked.size(), asked + 1);  // the project's dialog, and no save dialog after
  QCOMPARE(dialogs_.Asked.back().Name, OpenProjectDialog().Name);
  windowAsBefore();

  // "Cancel" on the frame edited asked first (and discarded it).
  QCOMPARE(errors_->Questions, std::vector<std::string>{"Save them before closing?"});
  errors_->Messages.clear();

  // Ctrl+Shift+W on a file that is no GIF.
  inEditor([](TGIFForm& dialog) { dialog.reject(); });
  dialogs_.Answers.push_back(std::vector<std::string>{damaged_});
  form_->activateWindow();  // the window manager's part when a dialog closes
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(opened.empty());
  QCOMPARE(errors_->Messages.size(), std::size_t(1));
  QVERIFY2(QString::fromStdString(errors_->Messages[0]).startsWith(QStringLiteral("damaged.bmp\n")),
           errors_->Messages[0].c_str());
  windowAsBefore();
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);  // starts the GIF library as the program does
  WallpackEditorTest test;
  return QTest::qExec(&test, argc, argv);
}

// A right click on a thumbnail chooses its frame for the strip's menu: "Delay..." sets the frame's delay (an edit
// to undo, shown in the hint), "No delay" takes it away; the pack saved holds it as the model writes it.
void WallpackEditorTest::aFramesDelayIsSetFromTheStripsMenu() {
  const std::string saved = dir_.filePath("delayed.gif").toStdString();
  std::vector<int> asked;
  MakeWallpack(
      {black_, grey_, white_},
      [&](TGIFForm& dialog) {
        QVERIFY(!dialog.DelayAction->isEnabled());
        QTest::mousePress(dialog.Thumbnails[1], Qt::RightButton);
        QTest::mouseRelease(dialog.Thumbnails[1], Qt::RightButton);
        QCOMPARE(dialog.Editor().Selected(), std::optional<std::size_t>(1));
        QWidget* strip = dialog.Thumbnails[1]->parentWidget();
        QCOMPARE(strip->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(strip->actions().contains(dialog.DelayAction) && strip->actions().contains(dialog.NoDelayAction));
        QVERIFY(dialog.DelayAction->isEnabled());
        QVERIFY(!dialog.NoDelayAction->isEnabled());

        std::optional<int> answer = 150;
        dialog.AskDelay = [&](int current) {
          asked.push_back(current);
          return answer;
        };
        dialog.DelayAction->trigger();
        QCOMPARE(dialog.Editor().Pack().Frame(1).Delay, std::optional<int>(150));
        QVERIFY(dialog.Hint->text().contains(QLocale().toString(1.5, 'f', 2)));
        QVERIFY(dialog.NoDelayAction->isEnabled());
        answer.reset();  // cancelled: nothing changes
        dialog.DelayAction->trigger();
        QCOMPARE(dialog.Editor().Pack().Frame(1).Delay, std::optional<int>(150));

        dialog.NoDelayAction->trigger();
        QCOMPARE(dialog.Editor().Pack().Frame(1).Delay, std::nullopt);
        dialog.UndoFrameAction->trigger();
        QCOMPARE(dialog.Editor().Pack().Frame(1).Delay, std::optional<int>(150));
        // The frame's render in the main window keeps it.
        QTest::mouseClick(form_->P[3], Qt::LeftButton);
        QCOMPARE(dialog.Editor().Pack().Frame(1).Settings.BackgroundLevel, 255);
        QCOMPARE(dialog.Editor().Pack().Frame(1).Delay, std::optional<int>(150));
      },
      saved);
  QCOMPARE(asked, (std::vector<int>{0, 150}));
  TWallpack expected;
  TRenderSettings white;
  white.BackgroundLevel = 255;
  expected.Add(black_, TRenderSettings{});
  expected.Add(grey_, white);
  expected.Add(white_, TRenderSettings{});
  expected.SetDelay(1, 150);
  const std::string model = dir_.filePath("delayed-model.gif").toStdString();
  expected.SaveToFile(model);
  QCOMPARE(ReadBytes(saved), ReadBytes(model));
  TPackTiming timing;
  ReadPackFrames(saved, {}, nullptr, {}, &timing);
  QCOMPARE(timing.Delays, (std::vector<std::optional<int>>{std::nullopt, 150, std::nullopt}));
  QVERIFY(errors_->Messages.empty());
}

#include "WallpackEditorTest.moc"
