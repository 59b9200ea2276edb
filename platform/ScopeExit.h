// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs a function on every way out of a scope, a return or an exception: const TScopeExit restore([&] { ... });
// The function must not throw (it runs in a destructor).

#include <utility>

template <class Fn>
class [[nodiscard]] TScopeExit {
 public:
  explicit TScopeExit(Fn fn) : fn_(std::move(fn)) {}
  ~TScopeExit() { fn_(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  Fn fn_;
};
