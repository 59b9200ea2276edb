// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The dispatcher of the window's event loop: painter threads' synchronised steps run from Qt events on the
// user-interface thread, and waiting code keeps Qt's events flowing. Installed for the application's lifetime.

#include <QObject>
#include <memory>

#include "platform/Dispatcher.h"

class TQtDispatcher : public TDispatcher {
 public:
  TQtDispatcher();
  ~TQtDispatcher() override;

  // Synchronised steps, then the pending Qt events; false once the application is quitting.
  bool ProcessMessages() override;

 protected:
  // Posts an event that runs CheckSynchronize on the user-interface thread.
  void Wake() override;

 private:
  // Receives the posted wake-ups; freed (dropping any still pending) before the dispatcher goes.
  std::unique_ptr<QObject> receiver_;
};

// Start-up, after the QApplication exists: installs the dispatcher; exceptions that painter threads kept are shown
// in the error box. Shut-down: closes and removes it.
void InstallQtDispatcher();
void RemoveQtDispatcher();
