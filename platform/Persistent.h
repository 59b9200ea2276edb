// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The base of objects that can copy themselves from another object of a related class.
//
// Assign(Source) lets a class copy what it knows; what it does not know goes back to the platform's rule: the
// source is asked to copy itself into this object (AssignTo), and when it cannot either, EConvertError
// "Cannot assign a <source class> to a <this class>" is raised.

#include <string>

#include "platform/Errors.h"

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;

  // The class name used in conversion errors, e.g. "TGIFHeader".
  virtual std::string ClassName() const { return "TPersistent"; }

  virtual void Assign(const TPersistent& source) {
    if (!source.AssignTo(*this)) throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
  }

 protected:
  // Copies this object into dest when this class knows how; returns false otherwise.
  virtual bool AssignTo(TPersistent& /*dest*/) const { return false; }
};
