// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The process-wide registries of extension classes: label byte -> class, and application identifier ->
// application extension class. Each is created and filled on first use and freed at library shutdown; lookups run
// from the latest entry back, so a later registration of the same key wins.

#include <cstdint>
#include <vector>

#include "gifimage/document/Extensions.h"

class TExtensionList {
 public:
  struct Entry {
    std::uint8_t Label;
    TGIFExtensionClass ExtensionClass;
  };
  // Filled with 0x01 text, 0xF9 graphic control, 0xFE comment, 0xFF application.
  TExtensionList();
  void Add(std::uint8_t label, TGIFExtensionClass extensionClass);
  // The latest class registered for label, nullptr when none.
  TGIFExtensionClass FindExtension(std::uint8_t label) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

class TAppExtensionList {
 public:
  struct Entry {
    TGIFApplicationRec Identifier;
    TGIFAppExtensionClass ExtensionClass;
  };
  // Filled with "NETSCAPE" "2.0" and "ANIMEXTS" "1.0", both the loop-count class.
  TAppExtensionList();
  void Add(const TGIFApplicationRec& identifier, TGIFAppExtensionClass extensionClass);
  // The latest class registered for all 11 bytes of identifier, nullptr when none.
  TGIFAppExtensionClass FindExtension(const TGIFApplicationRec& identifier) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// The one instance of each registry, created on first use.
TExtensionList& ExtensionRegistry();
TAppExtensionList& AppExtensionRegistry();
// Frees both registries (library shutdown); the next use builds them anew.
void FreeExtensionRegistries();
