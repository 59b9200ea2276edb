// SPDX-License-Identifier: GPL-2.0-or-later
// The device file: what it reads and writes back, and every kind of bad file refused by name.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "converter/DeviceFile.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

// Feeds device JSON to the parser, the writer and the fault check, and compares the profiles or
// messages that come back. ParseDeviceJson puts its second argument in front of a refusal, and
// ReadDeviceFile puts the path there. Refusal turns the exception into a string, so one loop can
// run a table of bad texts. A faulty profile is refused on writing with EInvalidArgument, where
// faulty text gives EConvertError. This text sets the optional members too, with one light value
// for each of its nine greys.
const char* const kFull = R"({
  "name": "e-paper 6in",
  "width": 1448,
  "height": 1072,
  "greys": [0, 34, 68, 102, 136, 170, 204, 238, 255],
  "light": [0.02, 0.05, 0.1, 0.17, 0.27, 0.4, 0.55, 0.72, 0.8],
  "pitch_mm": 0.084,
  "distance_mm": 350
})";

// Gives the message of the refusal, or "(read)" when the text is accepted. No expected message
// equals that, so a bad text that is accepted fails its row. Other exception types pass through
// and fail the test.
std::string Refusal(const std::string& text) {
  try {
    ParseDeviceJson(text, "device.json");
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "(read)";
}

TEST(DeviceFile, ReadsEveryMember) {
  const TDeviceProfile device = ParseDeviceJson(kFull, "device.json");
  EXPECT_EQ(device.Name, "e-paper 6in");
  EXPECT_EQ(device.MaxWidth, 1448);
  EXPECT_EQ(device.MaxHeight, 1072);
  ASSERT_EQ(device.GreyCount(), 9u);
  EXPECT_EQ(device.Greys[1], 34);
  EXPECT_EQ(device.Greys.back(), 255);
  EXPECT_TRUE(device.LightKnown);
  EXPECT_EQ(device.Light.size(), 9u);
  // Index 8 is the last grey, 255. The lightest grey need not reach full light: here it is 0.8.
  EXPECT_DOUBLE_EQ(device.LightOf(8), 0.8);
  EXPECT_DOUBLE_EQ(device.PitchMm, 0.084);
  EXPECT_DOUBLE_EQ(device.DistanceMm, 350);
}

// The optional members take the design's light (the sRGB decoding) and viewing; the design's device written and
// read again is itself.
TEST(DeviceFile, OptionalMembersTakeTheDesignsValues) {
  const TDeviceProfile device =
      ParseDeviceJson(R"({"name": "design", "width": 96, "height": 92, "greys": [0, 128, 192, 255]})", "d.json");
  EXPECT_EQ(device, DesignDevice);
  EXPECT_FALSE(device.LightKnown);
  // Without a light member the value is computed from the code: 128/255 is 0.502, and (0.502 +
  // 0.055) / 1.055 to the power 2.4 is about 0.2159.
  EXPECT_NEAR(device.LightOf(1), 0.2158605, 1e-6);
  EXPECT_EQ(ParseDeviceJson(DeviceJson(DesignDevice), "d.json"), DesignDevice);
  // The light is left out while it is not known, so reading the text back does not turn computed
  // values into measured ones. Pitch and distance are written although a file may omit them.
  EXPECT_EQ(DeviceJson(DesignDevice),
            "{\n  \"name\": \"design\",\n  \"width\": 96,\n  \"height\": 92,\n  \"greys\": [\n    0,\n    128,\n"
            "    192,\n    255\n  ],\n  \"pitch_mm\": 0.3,\n  \"distance_mm\": 300\n}\n");
}

TEST(DeviceFile, WritesAndReadsBackTheSameProfile) {
  testsupport::TempDir dir;
  const TDeviceProfile device = ParseDeviceJson(kFull, "device.json");
  const std::string file = dir.File("device.json");
  WriteDeviceFile(file, device);
  EXPECT_EQ(ReadDeviceFile(file), device);
  // A profile no file could hold is not written, and the file stays as it was.
  TDeviceProfile bad = device;
  // Index 3 goes up to 0.9 while index 4 stays at 0.27, so the fault shows at the later value and
  // the message names both.
  bad.Light[3] = 0.9;
  try {
    WriteDeviceFile(file, bad);
    ADD_FAILURE() << "written";
  } catch (const EInvalidArgument& e) {
    EXPECT_STREQ(e.what(), "The device cannot be written: light must rise with the grey: 0.27 after 0.9");
  }
  // A write that emptied the file before checking the profile would fail here.
  EXPECT_EQ(ReadDeviceFile(file), device);
  // Starting again from the good profile leaves the pitch as the one fault.
  bad = device;
  // NaN is neither below 0.01 nor above 10, so a check for those two alone would let it pass. JSON
  // has no NaN, and the message shows it as null.
  bad.PitchMm = std::nan("");
  EXPECT_EQ(DeviceFault(bad), "pitch_mm must be a number from 0.01 to 10, not null");
  EXPECT_EQ(DeviceFault(device), "");
}

// Every fault names the file and the member, and says what was wrong.
TEST(DeviceFile, BadFilesAreRefusedByFileAndMember) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // after "device.json: "
  };
  // These members are the same in many rows, so such a row shows only the greys or optional
  // members it is about.
  const std::string size = R"("name": "x", "width": 96, "height": 92)";
  const auto with = [&size](const std::string& members) { return "{" + size + ", " + members + "}"; };
  const std::string greys = R"("greys": [0, 128, 192, 255])";
  // Text that breaks the JSON rules is reported by line and column, other faults by member. The
  // first text has 9 characters, so its end is column 10; in the duplicate row the second "greys"
  // opens at column 71. Each row holds one fault, so its message does not depend on the order of
  // the checks.
  const Case cases[] = {
      {"not JSON", "{\"name\": ", "line 1, column 10: unexpected end of the document"},
      {"not an object", "[1]", "the device must be a JSON object, not an array"},
      {"unknown member", with(greys + R"(, "colour": 1)"), "unknown member \"colour\""},
      {"duplicate", with(greys + R"(, "greys": [0, 255])"), "line 1, column 71: the member \"greys\" is given twice"},
      {"no name", R"({"width": 96, "height": 92, "greys": [0, 255]})", "name is missing"},
      {"no greys", "{" + size + "}", "greys is missing"},
      {"name not a string", R"({"name": 5, "width": 96, "height": 92, "greys": [0, 255]})",
       "name must be a string, not 5"},
      {"empty name", R"({"name": "", "width": 96, "height": 92, "greys": [0, 255]})", "name must not be empty"},
      {"control character in the name", R"({"name": "a\nb", "width": 96, "height": 92, "greys": [0, 255]})",
       "name must not hold control characters"},
      {"width too large", R"({"name": "x", "width": 5000, "height": 92, "greys": [0, 255]})",
       "width must be a whole number from 1 to 4096, not 5000"},
      {"width 0", R"({"name": "x", "width": 0, "height": 92, "greys": [0, 255]})",
       "width must be a whole number from 1 to 4096, not 0"},
      {"height a fraction", R"({"name": "x", "width": 96, "height": 9.5, "greys": [0, 255]})",
       "height must be a whole number from 1 to 4096, not 9.5"},
      {"height a string", R"({"name": "x", "width": 96, "height": "92", "greys": [0, 255]})",
       "height must be a whole number from 1 to 4096, not a string"},
      {"greys not an array", with(R"("greys": 4)"), "greys must be an array of code values, not 4"},
      {"one grey", with(R"("greys": [0])"), "greys must hold 2 to 16 code values, not 1"},
      {"seventeen greys", with(R"("greys": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16])"),
       "greys must hold 2 to 16 code values, not 17"},
      {"greys falling", with(R"("greys": [0, 192, 128, 255])"), "greys must rise: 128 after 192"},
      {"a grey twice", with(R"("greys": [0, 128, 128, 255])"), "greys must rise: 128 after 128"},
      {"a grey past 255", with(R"("greys": [0, 300])"), "greys must be whole numbers from 0 to 255, not 300"},
      {"a grey negative", with(R"("greys": [-1, 255])"), "greys must be whole numbers from 0 to 255, not -1"},
      {"a grey as text", with(R"("greys": [0, "255"])"), "greys must be whole numbers from 0 to 255, not a string"},
      {"light short", with(greys + R"(, "light": [0, 0.5, 1])"), "light must hold one value per grey (4), not 3"},
      {"light not an array", with(greys + R"(, "light": 1)"), "light must be an array of numbers, not 1"},
      {"light past 1", with(greys + R"(, "light": [0, 0.2, 0.5, 1.5])"), "light must be numbers from 0 to 1, not 1.5"},
      {"light null", with(greys + R"(, "light": [0, null, 0.5, 1])"), "light must be numbers from 0 to 1, not null"},
      {"light falling", with(greys + R"(, "light": [0, 0.6, 0.5, 1])"), "light must rise with the grey: 0.5 after 0.6"},
      {"light level", with(greys + R"(, "light": [0, 0.5, 0.5, 1])"), "light must rise with the grey: 0.5 after 0.5"},
      {"pitch 0", with(greys + R"(, "pitch_mm": 0)"), "pitch_mm must be a number from 0.01 to 10, not 0"},
      {"pitch a string", with(greys + R"(, "pitch_mm": "0.3")"),
       "pitch_mm must be a number from 0.01 to 10, not a string"},
      {"distance too near", with(greys + R"(, "distance_mm": 20)"),
       "distance_mm must be a number from 50 to 10000, not 20"},
      {"distance negative", with(greys + R"(, "distance_mm": -300)"),
       "distance_mm must be a number from 50 to 10000, not -300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Refusal(c.text), std::string("device.json: ") + c.message);
  }
}

TEST(DeviceFile, ReadingNamesTheFileOfEveryFailure) {
  testsupport::TempDir dir;
  const std::string missing = dir.File("none.json");
  try {
    ReadDeviceFile(missing);
    ADD_FAILURE() << "read";
  } catch (const EFOpenError& e) {
    // Only the path is required; the rest of the wording is left open.
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  const std::string large = dir.File("large.json");
  // 70000 spaces and two characters make 70002 bytes, over the 65536 of 64 KiB. Leading spaces are
  // valid JSON, so the size alone must cause the refusal. The temporary stream closes at the end
  // of the statement, which completes the file before it is read.
  std::ofstream(large) << std::string(70000, ' ') << "{}";
  try {
    ReadDeviceFile(large);
    ADD_FAILURE() << "read";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), large + ": A device file holds at most 64 KiB");
  }
  const std::string bad = dir.File("bad.json");
  // This is valid JSON with one falling step, from 192 to 128, so the refusal comes from the check
  // of the greys and must still carry the path.
  std::ofstream(bad) << R"({"name": "x", "width": 96, "height": 92, "greys": [0, 192, 128]})";
  try {
    ReadDeviceFile(bad);
    ADD_FAILURE() << "read";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), bad + ": greys must rise: 128 after 192");
  }
}

}  // namespace
