// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Dispatcher.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace {

// Static initialisation runs on the main thread, before any worker exists.
const std::thread::id mainThread = std::this_thread::get_id();
// Null stands for the default dispatcher. The pointer is not owned: whoever installs a dispatcher
// keeps it alive.
std::atomic<TDispatcher*> installedDispatcher{nullptr};

TDispatcher& DefaultDispatcher() {
  static TDispatcher dispatcher(mainThread);
  return dispatcher;
}

// Makes sure the default dispatcher exists before a worker can ask for it.
[[maybe_unused]] TDispatcher& defaultAtStartUp = DefaultDispatcher();

}  // namespace

TDispatcher::TDispatcher() : uiThread_(std::this_thread::get_id()) {}

TDispatcher::TDispatcher(std::thread::id uiThread) : uiThread_(uiThread) {}

TDispatcher::~TDispatcher() { Close(); }

bool TDispatcher::Synchronize(const std::function<void()>& method) {
  // Waiting here would deadlock, since only this thread runs queued calls.
  if (IsUIThread()) {
    method();
    return true;
  }
  auto call = std::make_shared<TCall>();
  call->Method = method;
  call->Waited = true;
  std::unique_lock<std::mutex> lock(mutex_);
  // Tested under the same lock as the push, so a call is either refused here or still queued for
  // Close to cancel.
  if (closed_) return false;
  calls_.push_back(call);
  Wake();
  queued_.notify_all();
  // The wait releases mutex_, which lets the user-interface thread take the call. The shared
  // pointer keeps the call alive after it has left the queue.
  done_.wait(lock, [&] { return call->Done || call->Cancelled; });
  if (call->Cancelled) return false;
  if (call->Error) std::rethrow_exception(call->Error);
  return true;
}

void TDispatcher::Queue(std::function<void()> method) {
  auto call = std::make_shared<TCall>();
  call->Method = std::move(method);
  std::lock_guard<std::mutex> guard(mutex_);
  if (closed_) return;
  calls_.push_back(std::move(call));
  Wake();
  queued_.notify_all();
}

bool TDispatcher::CheckSynchronize(int timeoutMs) {
  if (!IsUIThread()) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (calls_.empty() && timeoutMs > 0)
    queued_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !calls_.empty() || closed_; });
  // Fixes the round's length: with two calls waiting, a third queued by the first stays for the
  // next round. The empty test is still needed, as a method may call Close or CheckSynchronize and
  // drain the queue.
  std::size_t count = calls_.size();
  bool ran = false;
  while (count-- > 0 && !calls_.empty()) {
    std::shared_ptr<TCall> call = std::move(calls_.front());
    calls_.pop_front();
    // The mutex is not recursive, so it is released while the method runs; the method may then
    // queue further calls.
    lock.unlock();
    std::exception_ptr error;
    try {
      call->Method();
    } catch (...) {
      error = std::current_exception();
    }
    ran = true;
    if (error && !call->Waited && OnException) OnException(error);
    lock.lock();
    // Error is stored before Done under the lock, so the woken Synchronize finds it and rethrows
    // it in its own thread.
    call->Error = error;
    call->Done = true;
    if (call->Waited) done_.notify_all();
  }
  return ran;
}

bool TDispatcher::ProcessMessages() {
  CheckSynchronize();
  return !QuitPosted();
}

void TDispatcher::Close() {
  std::lock_guard<std::mutex> guard(mutex_);
  closed_ = true;
  // Reaches only calls still queued. One already running was popped before, so it finishes and its
  // caller sees Done.
  for (const auto& call : calls_) call->Cancelled = true;
  calls_.clear();
  done_.notify_all();
  queued_.notify_all();
}

bool TDispatcher::Closed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return closed_;
}

void TDispatcher::PostQuit() {
  std::lock_guard<std::mutex> guard(mutex_);
  quit_ = true;
}

bool TDispatcher::QuitPosted() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return quit_;
}

TDispatcher& Dispatcher() {
  TDispatcher* dispatcher = installedDispatcher.load(std::memory_order_acquire);
  return dispatcher ? *dispatcher : DefaultDispatcher();
}

TDispatcher* SetDispatcher(TDispatcher* dispatcher) {
  // The release half pairs with the acquire load in Dispatcher: a thread that sees the new pointer
  // also sees the object behind it constructed.
  return installedDispatcher.exchange(dispatcher, std::memory_order_acq_rel);
}
