#include "app/Unit2.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>

#include "app/QtBridge.h"
#include "app/Unit1.h"

namespace {

constexpr int kClientWidth = 440;
constexpr int kClientHeight = 148;
// The platform's image control is 105 x 105 until told otherwise; thumbnails set only their height.
constexpr int kImageDefaultWidth = 105;

}  // namespace

TGIFForm::TGIFForm(QWidget* owner, TFileDialogRunner& dialogs) : QDialog(owner), dialogs_(dialogs) {
  setObjectName(QStringLiteral("GIFForm"));
  setWindowTitle(QStringLiteral("WallPack"));
  setFont(WindowFont());
  move(271, 154);
  resize(kClientWidth, kClientHeight);

  SB = new QScrollArea(this);
  SB->setObjectName(QStringLiteral("SB"));
  SB->setWidgetResizable(false);
  strip_ = new QWidget;
  strip_->resize(0, 0);
  SB->setWidget(strip_);

  Button2 = new QPushButton(QStringLiteral("Save"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  Progress = new QProgressDialog(QStringLiteral("Converting pictures..."), QStringLiteral("Cancel"), 0, 1, owner);
  Progress->setObjectName(QStringLiteral("WallpackProgress"));
  Progress->setWindowTitle(QStringLiteral("WallPack"));
  Progress->setWindowModality(Qt::WindowModal);
  Progress->setMinimumDuration(0);
  Progress->setAutoReset(false);
  Progress->setAutoClose(false);
  Progress->reset();
  connect(this, &QObject::destroyed, Progress, &QObject::deleteLater);

  Button1->setDefault(false);
  Button2->setAutoDefault(false);
  Button1->setAutoDefault(false);
}

void TGIFForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // SB is aligned to the top (full width, 116 high); the buttons keep their distance to the right and bottom
  // edges of the designed 440 x 148 client area.
  SB->setGeometry(0, 0, width(), 116);
  Button2->setGeometry(width() - (kClientWidth - 280), height() - (kClientHeight - 120), 75, 25);
  Button1->setGeometry(width() - (kClientWidth - 360), height() - (kClientHeight - 120), 75, 25);
}

void TGIFForm::AddThumbnail(const TBitmap& bitmap, int left, int top, int height) {
  auto* image = new TImage(strip_);
  image->setGeometry(left, top, kImageDefaultWidth, height);
  image->SetPicture(ToQImage(bitmap));
  image->show();
  Thumbnails.append(image);
  strip_->resize(std::max(strip_->width(), left + kImageDefaultWidth), std::max(strip_->height(), top + height));
}

bool TGIFForm::ShowModal() { return exec() == QDialog::Accepted; }

bool TGIFForm::WallpackProgress(std::size_t done, std::size_t total) {
  if (done == 0) progressClock_.start();
  if (!Progress->isVisible()) {
    if (done == total || progressClock_.elapsed() < QuietMilliseconds) return true;
    Progress->setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
    Progress->show();
  }
  // The window paints and answers (and "Cancel" can be clicked) here, between two files.
  Progress->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
  QCoreApplication::processEvents();
  const bool go = !Progress->wasCanceled();
  if (done == total || !go) {
    Progress->reset();
    Progress->hide();
  }
  return go;
}

std::optional<std::string> TGIFForm::AskSaveFileName() {
  const auto files = dialogs_.Execute(SaveGIFDialog());
  if (!files || files->empty()) return std::nullopt;
  return files->front();
}
