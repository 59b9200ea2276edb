// SPDX-License-Identifier: GPL-2.0-or-later
// The wallpack's project file: its JSON, a round trip of every setting, sources resolved against the project's
// folder, missing sources kept from the pack, and faults named with the file, line and column.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "converter/Choices.h"
#include "converter/Json.h"
#include "converter/Wallpack.h"
#include "converter/WallpackProject.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/Errors.h"
#include "tests/converter/ConverterFixture.h"

namespace {

namespace fs = std::filesystem;
using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Picture;
using convertertest::Solid;

using testsupport::PixelsOf;

// Turns the bytes into characters one for one, so comparing two results compares the files
// exactly, line ends included.
std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testsupport::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Every field away from a fresh window's.
TRenderSettings EverySetting() {
  TRenderSettings s;
  s.WallWidth = 50;
  s.WallHeight = 60;
  s.KeepProportions = true;
  s.Fitting = 2;
  s.Filter = 4;  // B-Spline
  s.DitherMode = dmSierraLite;
  s.DitherOptions = {35, true};
  s.BackgroundLevel = 128;
  s.Tone.Brightness = -12;
  s.Tone.Contrast = 40;
  s.Tone.Gamma = 1.35;
  s.Tone.GreyMode = gmLuminance;
  s.Tone.TransparentOnBackground = true;
  s.CropOrigin = TPoint{17, 3};
  return s;
}

TEST(JsonTest, ReadsWhatItWritesAndRefusesWhatIsNotJson) {
  TJsonValue root = TJsonValue::Object();
  // Quote, backslash, tab and the control character 7 need escapes in JSON, since the parser
  // refuses a raw control character inside a string. The last two bytes are one UTF-8 letter.
  root.Add("text", TJsonValue::Of("quote \" back \\ tab \t bell \x07 \xC3\xA9"));
  // The numbers cover zero, a negative, a fraction, 2 to the 53rd, which is expected back as plain
  // digits, and one so large that it is expected with an exponent.
  root.Add("numbers", TJsonValue::Array({TJsonValue::Of(0), TJsonValue::Of(-17), TJsonValue::Of(1.35),
                                         TJsonValue::Of(9007199254740992.0), TJsonValue::Of(1e300)}));
  root.Add("flags", TJsonValue::Array({TJsonValue::Of(true), TJsonValue::Of(false), TJsonValue::Null()}));
  root.Add("empty", TJsonValue::Object());
  const std::string text = WriteJson(root);
  EXPECT_NE(text.find("\"numbers\": [\n    0,\n    -17,\n    1.35,\n    9007199254740992,\n    1e+300\n  ]"),
            std::string::npos)
      << text;
  // Writing what was parsed must give the same text, so neither member order nor number format may
  // drift between saves.
  EXPECT_EQ(WriteJson(ParseJson(text)), text);
  const TJsonValue back = ParseJson(text);
  EXPECT_EQ(back.Find("text")->Text, root.Find("text")->Text);
  // Exact equality is meant: the digits written have to read back as the very same double.
  EXPECT_EQ(back.Find("numbers")->Items[2].Number, 1.35);
  EXPECT_EQ(back.Find("numbers")->Items[1].Line, 5);
  EXPECT_EQ(ParseJson(R"("\u00e9\ud83d\ude00\/")").Text, "\xC3\xA9\xF0\x9F\x98\x80/");

  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from 1 and mark where reading had to stop. In "[1, 2,]" that is the closing
  // bracket, the 7th character; in "1." it is column 3, one past the end. A repeated member is
  // reported at its second name, and of 100 brackets the 65th is the first beyond the 64 levels
  // allowed.
  const Case cases[] = {
      {"", "line 1, column 1: unexpected end of the document"},
      {"[1, 2,]", "line 1, column 7: expected a value"},
      {"{\"a\": 1,\n \"a\": 2}", "line 2, column 2: the member \"a\" is given twice"},
      {"{\"a\" 1}", "line 1, column 6: expected ':' after a member name"},
      {"{a: 1}", "line 1, column 2: expected a member name in double quotes"},
      {"[1 2]", "line 1, column 4: expected ',' or ']' in an array"},
      {"01", "line 1, column 2: a number may not begin with 0"},
      {"1.", "line 1, column 3: expected a digit"},
      {"1e999", "line 1, column 6: the number is out of range"},
      {"NaN", "line 1, column 1: expected a value"},
      {"\"a\nb\"", "line 1, column 3: a control character inside a string must be escaped"},
      {"\"\\ud800x\"", "line 1, column 8: a \\u escape holds half of a surrogate pair"},
      {"\"\\q\"", "line 1, column 4: unknown escape \\q"},
      {"\"open", "line 1, column 6: a string is not closed"},
      {"true false", "line 1, column 6: unexpected text after the end of the document"},
      {"// note\n{}", "line 1, column 1: expected a value"},
      {std::string(100, '['), "line 1, column 65: nested deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testsupport::ExpectRaises<EConvertError>([&] { ParseJson(c.text); }, c.message);
  }
}

TEST(JsonTest, NamesGivenTwiceAreFoundInObjectsOfAnySize) {
  // An object of count members "m0", "m1", ..., one a line, then a member named dup at line count + 2.
  const auto object = [](int count, const std::string& dup) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
    return text + "\"" + dup + "\": true}";
  };
  struct Case {
    int count;
    std::string dup;   // as written
    std::string name;  // as read; "" when it is no member's
    int line;
  };
  const Case cases[] = {
      {3, "m1", "m1", 4},         {31, "m30", "m30", 32},
      {32, "m0", "m0", 33},       {33, "m32", "m32", 34},
      {200, "m199", "m199", 201}, {200, "m\\u0031", "m1", 201},
      {200, "m2000", "", 0},      {150000, "m149999", "m149999", 150001},
      {150000, "m150000", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " members and " + c.dup);
    const std::string text = object(c.count, c.dup);
    if (c.name.empty()) {
      EXPECT_EQ(ParseJson(text).Members.size(), static_cast<std::size_t>(c.count) + 1);
      continue;
    }
    testsupport::ExpectRaises<EConvertError>(
        [&] { ParseJson(text); },
        "line " + std::to_string(c.line) + ", column 1: the member \"" + c.name + "\" is given twice");
  }
}

// Sets up two sibling folders, photos and project, with one picture in photos and one above both.
// Neither picture lies in the project's folder, so a test that needs a source there copies one in.
class WallpackProjectTest : public ConverterTest {
 protected:
  WallpackProjectTest() {
    fs::create_directories(Dir.Path() / "photos");
    fs::create_directories(Dir.Path() / "project");
    // y * 2 reaches 238 at most, so it fits a colour byte, while x is wrapped at 256 because the
    // picture is 300 wide.
    photo = Write("photos/wide.bmp", Picture(300, 120, [](int x, int y) { return RGB(x % 256, y * 2, 90); }));
    outside =
        Write("tall.bmp", Picture(80, 300, [](int x, int y) { return (x / 8 + y / 8) % 2 ? clWhite : Grey(60); }));
    project = Dir.File("project/pack.json");
    packFile = Dir.File("project/pack.gif");
  }
  // Full paths. The project and its pack share a folder, which is why the project can name the
  // pack by its bare file name.
  std::string photo, outside, project, packFile;
};

// Every setting and the crop origin come back; the frames are rendered afresh from their sources; a frame without a
// source comes from the pack; sources in the project's folder are relative to it, the others absolute.
TEST_F(WallpackProjectTest, AProjectComesBackAsItWasSaved) {
  TWallpack pack;
  pack.Add(photo, EverySetting());
  pack.Add(outside, TRenderSettings());
  TWallpack fixed;
  fixed.Add(outside, EverySetting());
  const std::string other = Dir.File("other.gif");
  fixed.SaveToFile(other);
  // A frame of an opened pack, as the editor holds it, between the two.
  TWallpack opened;
  opened.Open(other);
  TWallpackFrame frame;
  frame.Fixed = true;
  frame.Settings = opened.Frame(0).Settings;
  frame.Wallpaper.Assign(opened.Frame(0).Wallpaper);
  pack.Insert(std::move(frame), 1);
  fs::copy_file(photo, Dir.File("project/here.bmp"));
  pack.Add(Dir.File("project/here.bmp"), TRenderSettings());
  pack.SaveToFile(packFile);
  SaveWallpackProject(pack, project, packFile);

  const std::string text = Text(project);
  EXPECT_NE(text.find("\"kind\": \"korvana-wallpack\",\n  \"version\": 1,\n  \"pack\": \"pack.gif\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"source\": \"" + fs::absolute(photo).lexically_normal().generic_string() + "\""),
            std::string::npos);
  EXPECT_NE(text.find("\"source\": \"here.bmp\""), std::string::npos);
  EXPECT_NE(text.find("\"source\": null"), std::string::npos);
  EXPECT_NE(text.find("\"crop\": {\n        \"left\": 17,\n        \"top\": 3\n      }"), std::string::npos) << text;

  TWallpack back;
  const TWallpackProjectLoad load = OpenWallpackProject(back, project);
  EXPECT_EQ(load.PackFile, packFile);
  EXPECT_TRUE(load.Missing.empty());
  ASSERT_EQ(back.Count(), pack.Count());
  for (std::size_t i = 0; i < pack.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.Frame(i).Settings, pack.Frame(i).Settings);
    EXPECT_EQ(back.Frame(i).Fixed, pack.Frame(i).Fixed);
    EXPECT_EQ(fs::path(back.Frame(i).Source), fs::path(pack.Frame(i).Source).lexically_normal());
    EXPECT_EQ(PixelsOf(back.Frame(i).Wallpaper), PixelsOf(pack.Frame(i).Wallpaper));
  }
  // Saved again, the project is the same text.
  SaveWallpackProject(back, project, packFile);
  EXPECT_EQ(Text(project), text);
}

// A source that has gone is named, and its frame kept from the pack when the pack is at hand and matches;
// otherwise the load fails naming the file at fault and the pack held stays.
TEST_F(WallpackProjectTest, AMissingSourceIsKeptFromThePackOrNamed) {
  fs::copy_file(outside, Dir.File("project/gone.bmp"));
  const std::string gone = Dir.File("project/gone.bmp");
  TWallpack pack;
  pack.Add(photo, TRenderSettings());
  pack.Add(gone, EverySetting());
  pack.SaveToFile(packFile);
  SaveWallpackProject(pack, project, packFile);
  fs::remove(gone);

  TWallpack back;
  const TWallpackProjectLoad load = OpenWallpackProject(back, project);
  EXPECT_EQ(load.Missing, std::vector<std::string>{gone});
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_FALSE(back.Frame(0).Fixed);
  EXPECT_TRUE(back.Frame(1).Fixed);
  EXPECT_EQ(back.Frame(1).Source, gone);
  EXPECT_EQ(back.Frame(1).Settings, EverySetting());
  EXPECT_EQ(PixelsOf(back.Frame(1).Wallpaper), PixelsOf(pack.Frame(1).Wallpaper));
  // Its source back, the frame renders again from it.
  fs::copy_file(outside, gone);
  back.SetSettings(1, EverySetting());
  EXPECT_FALSE(back.Frame(1).Fixed);
  fs::remove(gone);

  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"no pack named", [&] { SaveWallpackProject(pack, project); },
       project + ": Frame 2: the source \"" + gone +
           "\" does not exist, and the project names no pack to take the frame from"},
      {"pack gone", [&] { fs::remove(packFile); }, "Cannot open file \"" + packFile + "\". No such file or directory"},
      {"pack of another length",
       [&] {
         TWallpack one;
         one.Add(photo, TRenderSettings());
         one.SaveToFile(packFile);
       },
       packFile + ": The pack holds 1 frames and the project 2; its frames cannot stand for the project's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pack.SaveToFile(packFile);
    SaveWallpackProject(pack, project, packFile);
    c.spoil();
    testsupport::ExpectRaises<Exception>([&] { OpenWallpackProject(back, project); }, c.message);
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_EQ(back.Frame(1).Settings, EverySetting());
  }
}

// A project written by hand: members left out take a fresh window's values; anything else that is not the format is
// refused, naming the file, the line and the column.
TEST_F(WallpackProjectTest, AHandWrittenProjectIsReadStrictly) {
  WriteText(project, R"({"kind": "korvana-wallpack", "version": 1,
  "frames": [{"source": "../photos/wide.bmp"}, {"source": ")" +
                         photo + R"(", "fit": "height", "crop": null}]})");
  TWallpack pack;
  OpenWallpackProject(pack, project);
  ASSERT_EQ(pack.Count(), 2u);
  EXPECT_EQ(pack.Frame(0).Source, photo);
  EXPECT_EQ(pack.Frame(0).Settings, TRenderSettings());
  EXPECT_EQ(PixelsOf(pack.Frame(0).Wallpaper), PixelsOf(RenderFrame(photo, TRenderSettings()).Wallpaper));
  EXPECT_EQ(pack.Frame(1).Settings.Fitting, 1);

  const std::string head = R"({"kind": "korvana-wallpack", "version": 1, "frames": [{"source": "a.bmp", )";
  struct Case {
    std::string text;
    std::string message;  // after "<project>: "
  };
  const Case cases[] = {
      {"{\"kind\": \"korvana-wallpack\", \"version\": 1, \"frames\": [],}",
       "line 1, column 57: expected a member name in double quotes"},
      {"[]", "line 1, column 1: \"the project\" must be an object"},
      {R"({"version": 1, "frames": []})",
       "line 1, column 1: not a wallpack project (\"kind\" must be \"korvana-wallpack\")"},
      {R"({"kind": "korvana-wallpack", "version": 2, "frames": []})",
       "line 1, column 41: version 2 is newer than this program reads (1)"},
      {R"({"kind": "korvana-wallpack", "version": 1, "frame": []})", "line 1, column 53: unknown member \"frame\""},
      {R"({"kind": "korvana-wallpack", "version": 1})", "line 1, column 1: the project has no \"frames\""},
      {R"({"kind": "korvana-wallpack", "version": 1, "frames": [{"fit": "width"}]})",
       "line 1, column 55: a frame needs \"source\" (a file, or null for a frame of the pack)"},
      {head + R"("width": 97}]})", "line 1, column 84: \"width\" must be a whole number from 1 to 96"},
      {head + R"("height": 2.5}]})", "line 1, column 85: \"height\" must be a whole number from 1 to 92"},
      {head + R"("fit": "stretch"}]})", "line 1, column 82: \"fit\" must be width, height or custom, not \"stretch\""},
      {head + R"("filter": "sinc"}]})",
       "line 1, column 85: \"filter\" must be one of box, triangle, hermite, bell, b-spline, lanczos3, mitchell, not "
       "\"sinc\""},
      {head + R"("background": 100}]})", "line 1, column 89: \"background\" must be 0, 128, 192 or 255"},
      {head + R"("gamma": 0}]})", "line 1, column 84: \"gamma\" must be a number from 0.2 to 5"},
      {head + R"("linear": 1}]})", "line 1, column 85: \"linear\" must be true or false"},
      {head + R"("resampleLight": "gamma"}]})",
       "line 1, column 92: \"resampleLight\" must be code or linear, not \"gamma\""},
      {head + R"("resampleAlign": "middle"}]})",
       "line 1, column 92: \"resampleAlign\" must be ends or areas, not \"middle\""},
      {head + R"("rotate": "45"}]})", "line 1, column 85: \"rotate\" must be 0, 90, 180 or 270, not \"45\""},
      {head + R"("mirror": "yes"}]})", "line 1, column 85: \"mirror\" must be true or false"},
      {head + R"("crop": {"left": 1}}]})", "line 1, column 83: \"crop\" needs \"left\" and \"top\""},
      {head + R"("dithering": "stucki"}]})", "line 1, column 88: unknown member \"dithering\" in a frame"},
      {head + R"("source": 1}]})", "line 1, column 75: the member \"source\" is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteText(project, c.text);
    testsupport::ExpectRaises<EConvertError>([&] { OpenWallpackProject(pack, project); }, project + ": " + c.message);
    EXPECT_EQ(pack.Count(), 2u);
  }
  testsupport::ExpectRaises<EFOpenError>(
      [&] { OpenWallpackProject(pack, Dir.File("none.json")); },
      "Cannot open file \"" + Dir.File("none.json") + "\". No such file or directory");
}

// The project holds the one device its frames are made for: written for another device only, read back as that
// device, and the frames' sizes and backgrounds checked against it; its faults are placed in the project.
TEST_F(WallpackProjectTest, TheProjectsDeviceComesBackAndChecksItsFrames) {
  TRenderSettings settings;
  settings.Device = TDeviceProfile{"wide", 200, 50, {10, 90, 250}};
  settings.Device.LightKnown = true;
  settings.Device.Light = {0.01, 0.2, 0.9};
  settings.WallWidth = 180;
  settings.WallHeight = 50;
  settings.BackgroundLevel = 90;
  TWallpack pack;
  pack.Add(photo, settings);
  pack.Add(outside, settings);
  SaveWallpackProject(pack, project);
  const std::string text = Text(project);
  EXPECT_NE(text.find("\"device\": {\n    \"name\": \"wide\",\n    \"width\": 200,"), std::string::npos) << text;
  TWallpack back;
  OpenWallpackProject(back, project);
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.Frame(1).Settings, settings);
  EXPECT_EQ(PixelsOf(back.Frame(1).Wallpaper), PixelsOf(pack.Frame(1).Wallpaper));
  EXPECT_EQ(back.Frame(0).Wallpaper.Width(), 180);

  // A frame of an opened pack (no source) does not count; a frame for another device does.
  TWallpackFrame opened;
  opened.Fixed = true;
  opened.Wallpaper.Assign(pack.Frame(0).Wallpaper);
  pack.Insert(std::move(opened), 0);
  SaveWallpackProject(pack, project);
  EXPECT_EQ(Text(project), text.substr(0, text.find("\"frames\"")) + Text(project).substr(text.find("\"frames\"")));
  pack.Add(photo, TRenderSettings());
  testsupport::ExpectRaises<EInvalidGraphicOperation>(
      [&] { SaveWallpackProject(pack, project); },
      project +
          ": The wallpack's frames are made for two devices, \"wide\" and \"design\" (frame 4); a project "
          "holds the frames of one device");

  const std::string head = R"({"kind": "korvana-wallpack", "version": 1, "device": )";
  const std::string device = R"({"name": "wide", "width": 200, "height": 50, "greys": [10, 90, 250]})";
  struct Case {
    std::string text;
    std::string message;  // after "<project>: "
  };
  const Case cases[] = {
      {head + device + R"(, "frames": [{"source": "a.bmp", "width": 201}]})",
       "line 1, column 164: \"width\" must be a whole number from 1 to 200"},
      {head + device + R"(, "frames": [{"source": "a.bmp", "background": 0}]})",
       "line 1, column 169: \"background\" must be 10, 90 or 250"},
      {head + R"({"name": "wide", "width": 200, "height": 50, "greys": [10, 250, 90]}, "frames": []})",
       "line 1, column 118: \"device\": greys must rise: 90 after 250"},
      {head + R"({"name": "wide", "width": 200, "height": 50, "greys": [0, 255], "gamma": 1}, "frames": []})",
       "line 1, column 127: \"device\": unknown member \"gamma\""},
      {head + R"(7, "frames": []})", "line 1, column 54: \"device\": the device must be a JSON object, not 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteText(project, c.text);
    testsupport::ExpectRaises<EConvertError>([&] { OpenWallpackProject(back, project); }, project + ": " + c.message);
    EXPECT_EQ(back.Count(), 2u);
  }
}

// A pack holds at most its limit of frames: one more is refused before it is rendered, a GIF of more is refused
// before its frames are copied, and a project of more before any frame is rendered; each leaves the pack as it was.
TEST_F(WallpackProjectTest, APackHoldsNoMoreFramesThanItsLimit) {
  const TWallpackLimits two{2};
  TWallpack three;
  for (int i = 0; i < 3; ++i) three.Add(photo, TRenderSettings());
  three.SaveToFile(packFile);
  SaveWallpackProject(three, project, packFile);

  TWallpack pack(TPictureLimits{}, two);
  pack.Add(photo, TRenderSettings());
  pack.Insert(RenderFrame(outside, TRenderSettings()), 0);
  const std::string tooMany = "The wallpack would have 3 frames; the limit is 2";
  testsupport::ExpectRaises<EInvalidGraphicOperation>([&] { pack.Add(photo, TRenderSettings()); }, tooMany);
  testsupport::ExpectRaises<EInvalidGraphicOperation>([&] { pack.Insert(TWallpackFrame(), 1); }, tooMany);
  testsupport::ExpectRaises<EInvalidGraphic>([&] { pack.Open(packFile); },
                                             packFile + ": The pack has 3 frames; the limit is 2");
  testsupport::ExpectRaises<EConvertError>([&] { OpenWallpackProject(pack, project); },
                                           project + ": line 5, column 13: the project has 3 frames; the limit is 2");
  ASSERT_EQ(pack.Count(), 2u);
  EXPECT_EQ(pack.Frame(0).Source, outside);
  EXPECT_EQ(pack.Frame(1).Source, photo);

  // At the limit everything is taken.
  TWallpack atLimit(TPictureLimits{}, TWallpackLimits{3});
  atLimit.Open(packFile);
  EXPECT_EQ(atLimit.Count(), 3u);
  OpenWallpackProject(atLimit, project);
  EXPECT_EQ(atLimit.Count(), 3u);
  EXPECT_EQ(atLimit.FrameLimits().MaxFrames, 3);
}

// A project past 16 MiB is refused with one message whether it is a file or a pipe, and a pipe is read no further
// than that: its writer holds it open, and the reader returns all the same.
TEST_F(WallpackProjectTest, AProjectPastSixteenMebibytesIsRefusedAsSoonAsThatShows) {
  constexpr std::size_t Limit = std::size_t(16) << 20;
  const std::string large = Dir.File("large.json");
  WriteText(large, "");
  fs::resize_file(large, Limit + 1);
  TWallpack pack;
  testsupport::ExpectRaises<EConvertError>([&] { OpenWallpackProject(pack, large); },
                                           large + ": The project file is larger than 16 MiB");
  struct Case {
    std::size_t size;
    std::string message;  // after "<pipe>: "
  };
  const Case cases[] = {
      {Limit, "line 1048577, column 1: unexpected end of the document"},
      {Limit + 1, "The project file is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
      const std::string line(15, ' ');
      std::string text;
      while (text.size() + 16 <= c.size) text += line + "\n";
      text.append(c.size - text.size(), ' ');
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(ends[1], text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      if (c.size <= Limit) ::close(ends[1]);
    });
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    testsupport::ExpectRaises<EConvertError>([&] { OpenWallpackProject(pack, path); }, path + ": " + c.message);
    writer.join();
    if (c.size > Limit) ::close(ends[1]);
    ::close(ends[0]);
  }
}

}  // namespace

// Every choice of the catalogues is written under its own name and read back as itself, so that no two rows share
// a name and no row is written under another's. The resampling's light is written only where it is not the
// default, so that projects that do not use it read as they did before it.
TEST(WallpackProject, EveryCatalogueChoiceRoundTrips) {
  std::vector<TRenderSettings> cases;
  for (const TDitherMethod& method : DitherMethods) {
    TRenderSettings s;
    s.DitherMode = method.Mode;
    cases.push_back(s);
  }
  for (const TFittingChoice& fit : Fittings) {
    TRenderSettings s;
    s.Fitting = fit.Fitting;
    cases.push_back(s);
  }
  for (const TGreyChoice& grey : GreyModes) {
    TRenderSettings s;
    s.Tone.GreyMode = grey.Mode;
    cases.push_back(s);
  }
  for (const TGroundChoice& ground : Grounds) {
    TRenderSettings s;
    s.Tone.TransparentOnBackground = ground.OnBackground;
    cases.push_back(s);
  }
  for (const TResampleLightChoice& light : ResampleLights) {
    TRenderSettings s;
    s.ResampleLight = light.Light;
    cases.push_back(s);
  }
  for (const TResampleAlignChoice& align : ResampleAligns) {
    TRenderSettings s;
    s.ResampleAlign = align.Align;
    cases.push_back(s);
  }
  for (int rotate : {0, 90, 180, 270})
    for (bool mirror : {false, true}) {
      TRenderSettings s;
      s.Rotate = rotate;
      s.Mirror = mirror;
      cases.push_back(s);
    }
  for (const TRenderSettings& s : cases) {
    const std::string text = WriteJson(FrameSettingsToJson(s));
    SCOPED_TRACE(text);
    EXPECT_EQ(FrameSettingsFromJson(ParseJson(text)), s);
    EXPECT_EQ(text.find("resampleLight") != std::string::npos, s.ResampleLight == TResampleLight::Linear);
    EXPECT_EQ(text.find("resampleAlign") != std::string::npos, s.ResampleAlign == TResampleAlign::Areas);
    // The turn is written only when set, so that a project of upright pictures reads as it did before it.
    EXPECT_EQ(text.find("\"rotate\": \"" + std::to_string(s.Rotate) + "\"") != std::string::npos, s.Rotate != 0);
    EXPECT_EQ(text.find("\"mirror\": true") != std::string::npos, s.Mirror);
  }
}
