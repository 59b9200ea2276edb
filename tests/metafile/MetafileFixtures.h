// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The metafiles libUEMF writes for the rendering tests (see tests/tools/metafile-fixtures.c), written once per test
// program into a folder of their own. Needs KORVANA_METAFILE_FIXTURES, the writer's path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/metafile/MetafileBytes.h"
#include "tests/support/TestSupport.h"

namespace metafiletest {

inline const testsupport::TempDir& Fixtures() {
  static const testsupport::TempDir dir;
  static const bool written = [] {
    const std::string command = std::string(KORVANA_METAFILE_FIXTURES) + " '" + dir.Path().string() + "'";
    return std::system(command.c_str()) == 0;
  }();
  EXPECT_TRUE(written);
  return dir;
}

inline std::string Fixture(const std::string& name) { return Fixtures().File(name); }

using testsupport::ReadFile;

}  // namespace metafiletest
