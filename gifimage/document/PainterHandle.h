// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TGIFPainterHandle: how a caller and the document name a painter they do not own.

#include <memory>
#include <utility>

class TGIFPainter;

// A caller's reference to a painter: names it while the painter exists and is empty once the painter has been freed.
// Painters are freed only on the user-interface thread, with their document's painter list locked when there is a
// document: use a handle on that thread, or elsewhere with the list locked.
class TGIFPainterHandle {
 public:
  TGIFPainterHandle() = default;
  TGIFPainter* Get() const {
    const std::shared_ptr<TGIFPainter* const> painter = painter_.lock();
    return painter ? *painter : nullptr;
  }
  TGIFPainter* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  friend class TGIFPainter;
  explicit TGIFPainterHandle(std::weak_ptr<TGIFPainter* const> painter) : painter_(std::move(painter)) {}
  std::weak_ptr<TGIFPainter* const> painter_;
};
