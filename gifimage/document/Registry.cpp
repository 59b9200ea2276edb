// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/Registry.h"

#include <memory>

namespace {

// Keeps each registry in a function-local static pointer that starts empty. The slot functions
// return the pointer by reference, so the public accessors can fill it and the shutdown function
// can empty it again. Lookups and additions then work on the object behind the pointer.
std::unique_ptr<TExtensionList>& ExtensionRegistrySlot() {
  static std::unique_ptr<TExtensionList> registry;
  return registry;
}

std::unique_ptr<TAppExtensionList>& AppExtensionRegistrySlot() {
  static std::unique_ptr<TAppExtensionList> registry;
  return registry;
}

}  // namespace

TExtensionList::TExtensionList() {
  Add(0x01, &TGIFTextExtension::Class);
  Add(0xF9, &TGIFGraphicControlExtension::Class);
  Add(0xFE, &TGIFCommentExtension::Class);
  Add(0xFF, &TGIFApplicationExtension::Class);
}

// Appends without looking for the label, so a duplicate stays in the list; growth can invalidate
// iterators taken from Entries().
void TExtensionList::Add(std::uint8_t label, TGIFExtensionClass extensionClass) {
  entries_.push_back({label, extensionClass});
}

TGIFExtensionClass TExtensionList::FindExtension(std::uint8_t label) const {
  // After Add(0xFE, X) on a new list, the scan meets X before the built-in comment class.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->Label == label) return it->ExtensionClass;
  return nullptr;
}

TAppExtensionList::TAppExtensionList() {
  Add(TGIFApplicationRec::Of("NETSCAPE", "2.0"), &TGIFAppExtNSLoop::Class);
  Add(TGIFApplicationRec::Of("ANIMEXTS", "1.0"), &TGIFAppExtNSLoop::Class);
}

void TAppExtensionList::Add(const TGIFApplicationRec& identifier, TGIFAppExtensionClass extensionClass) {
  entries_.push_back({identifier, extensionClass});
}

TGIFAppExtensionClass TAppExtensionList::FindExtension(const TGIFApplicationRec& identifier) const {
  // Comparison is byte for byte: "NETSCAPE" with "2.1" or "netscape" with "2.0" misses the
  // built-in entries.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->Identifier == identifier) return it->ExtensionClass;
  return nullptr;
}

TExtensionList& ExtensionRegistry() {
  auto& slot = ExtensionRegistrySlot();
  if (!slot) slot = std::make_unique<TExtensionList>();
  return *slot;
}

TAppExtensionList& AppExtensionRegistry() {
  auto& slot = AppExtensionRegistrySlot();
  if (!slot) slot = std::make_unique<TAppExtensionList>();
  return *slot;
}

// References obtained earlier dangle after this, and classes added beyond the constructors'
// defaults are lost. Empty slots are left unchanged.
void FreeExtensionRegistries() {
  ExtensionRegistrySlot().reset();
  AppExtensionRegistrySlot().reset();
}
