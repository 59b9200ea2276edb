// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The user-interface dispatcher: the one way a worker thread gets work done on the user-interface thread.
//
// Drawing and everything that touches a document happen on the user-interface thread. A worker hands such a step
// over with Synchronize and blocks until the user-interface thread has run it; the user-interface thread runs the
// waiting steps whenever it calls CheckSynchronize or ProcessMessages (the application does so from its event loop;
// code that waits for workers to end does so while it waits, so a worker blocked in Synchronize can always finish).
//
// The application installs a dispatcher bound to its event loop (Wake posts an event that calls CheckSynchronize);
// tests use the plain dispatcher and pump it themselves.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TDispatcher {
 public:
  // The constructing thread is the user-interface thread.
  TDispatcher();
  explicit TDispatcher(std::thread::id uiThread);
  // Closes first.
  virtual ~TDispatcher();
  TDispatcher(const TDispatcher&) = delete;
  TDispatcher& operator=(const TDispatcher&) = delete;

  bool IsUIThread() const { return std::this_thread::get_id() == uiThread_; }

  // Runs method on the user-interface thread and returns once it has run; on that thread it runs at once. An
  // exception of method is raised again in the caller. Returns false without running method when the dispatcher
  // is closed, also when it closes while the call waits.
  bool Synchronize(const std::function<void()>& method);
  // Runs method on the user-interface thread later, without waiting; its exception goes to OnException. Dropped
  // when the dispatcher is closed.
  void Queue(std::function<void()> method);
  // On the user-interface thread: runs the calls waiting at entry (calls they queue wait for the next round).
  // When none waits, first waits up to timeoutMs of real time for one. Returns whether a call ran. Other threads
  // get false and nothing runs.
  bool CheckSynchronize(int timeoutMs = 0);
  // On the user-interface thread while it waits: CheckSynchronize and the application's own events. False once
  // a quit was posted.
  virtual bool ProcessMessages();
  // Runs no further calls: waiting callers are released (Synchronize answers false), queued calls are dropped.
  void Close();
  bool Closed() const;
  // The application is quitting: ProcessMessages answers false from now on.
  void PostQuit();
  bool QuitPosted() const;

  // Exceptions that left queued calls, on the user-interface thread; without a handler they are dropped.
  std::function<void(std::exception_ptr)> OnException;

 protected:
  // Called with the dispatcher's lock held whenever a call is queued: an event loop posts itself a wake-up here.
  // Must not call back into the dispatcher.
  virtual void Wake() {}

 private:
  struct TCall {
    std::function<void()> Method;
    bool Waited = false;  // a Synchronize call: its caller waits for Done
    bool Done = false;
    bool Cancelled = false;
    std::exception_ptr Error;
  };

  std::thread::id uiThread_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;  // a call arrived or the dispatcher closed
  std::condition_variable done_;    // a waited call ran or was cancelled
  std::deque<std::shared_ptr<TCall>> calls_;
  bool closed_ = false;
  bool quit_ = false;
};

// The installed dispatcher; a plain one bound to the program's main thread until one is installed.
// SetDispatcher(nullptr) restores that one and returns the dispatcher that was installed. Swap only while no
// worker uses the dispatcher.
TDispatcher& Dispatcher();
TDispatcher* SetDispatcher(TDispatcher* dispatcher);
