// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/QtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <exception>
#include <string>

#include "app/Application.h"
#include "platform/Errors.h"

// Runs the painter threads' synchronised steps on the user-interface thread, by two ways into
// CheckSynchronize: the event that Wake queues, and ProcessMessages when code there is waiting.
// The application's aboutToQuit signal posts the quit that ends such waiting.
TQtDispatcher::TQtDispatcher() : receiver_(std::make_unique<QObject>()) {
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, receiver_.get(),
                   [this] { PostQuit(); });
  OnException = [](const std::exception_ptr& error) { ShowException(error); };
}

TQtDispatcher::~TQtDispatcher() {
  // No worker can post after Close (Wake runs under the dispatcher's lock, which Close takes).
  Close();
  receiver_.reset();
}

bool TQtDispatcher::ProcessMessages() {
  CheckSynchronize();
  QCoreApplication::processEvents();
  return !QuitPosted();
}

void TQtDispatcher::Wake() {
  // Queued, so the calling thread does not wait here; the lambda runs in the thread the receiver
  // lives in.
  QMetaObject::invokeMethod(
      receiver_.get(), [this] { CheckSynchronize(); }, Qt::QueuedConnection);
}

namespace {

std::unique_ptr<TQtDispatcher>& Installed() {
  static std::unique_ptr<TQtDispatcher> dispatcher;
  return dispatcher;
}

}  // namespace

void InstallQtDispatcher() {
  if (Installed()) return;
  Installed() = std::make_unique<TQtDispatcher>();
  SetDispatcher(Installed().get());
}

void RemoveQtDispatcher() {
  if (!Installed()) return;
  // Unregistered before it is destroyed, so that SetDispatcher's pointer never refers to a freed
  // object.
  SetDispatcher(nullptr);
  Installed().reset();
}
