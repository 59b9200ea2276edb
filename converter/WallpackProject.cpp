// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/WallpackProject.h"

#include <limits.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "converter/DeviceFile.h"
#include "converter/FrameTiming.h"
#include "converter/SettingsSchema.h"
#include "platform/Errors.h"
#include "platform/LetterCase.h"
#include "platform/Stream.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ProjectKind = "korvana-wallpack";
// A project of a thousand frames is some 400 KB; anything far larger is not one.
constexpr std::int64_t MaxProjectBytes = 16 << 20;
constexpr int MaxSourceFrame = 1000000;  // far past any GIF a reader accepts

// Raises with the position of the value at fault, so callers pass the innermost value they can:
// the member itself, or the enclosing object when a member is absent.
[[noreturn]] void Fail(const TJsonValue& at, const std::string& what) {
  throw EConvertError("line " + std::to_string(at.Line) + ", column " + std::to_string(at.Column) + ": " + what);
}

// Returns the value it checked, so that a call can be followed by .Bool or .Text. The kinds list
// is indexed by TJsonKind and must keep that order.
const TJsonValue& Need(const TJsonValue& value, TJsonKind kind, const std::string& name) {
  static const char* const kinds[] = {"null", "true or false", "a number", "a string", "an array", "an object"};
  if (value.Kind != kind) Fail(value, "\"" + name + "\" must be " + kinds[kind]);
  return value;
}

int WholeNumber(const TJsonValue& value, const std::string& name, int low, int high) {
  Need(value, jkNumber, name);
  // Comes before the cast, which is undefined for a number outside int. 96.0 passes as 96 and 95.5
  // is refused; a NaN is refused too, as it differs from its own truncation.
  if (value.Number != std::trunc(value.Number) || value.Number < low || value.Number > high) {
    Fail(value, "\"" + name + "\" must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<int>(value.Number);
}

// The index of the value's text among the row's names.
int Choice(const TJsonValue& value, const TSettingRow& row) {
  const std::string name = row.ProjectName;
  Need(value, jkString, name);
  const std::vector<std::string> names = row.Names();
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < n; ++i)
    if (value.Text == names[i]) return static_cast<int>(i);
  std::string list;
  for (std::size_t i = 0; i < n; ++i) list += (i == 0 ? "" : i + 1 == n && !row.OneOf ? " or " : ", ") + names[i];
  Fail(value, "\"" + name + "\" must be " + (row.OneOf ? "one of " : "") + list + ", not \"" + value.Text + "\"");
}

// A whole number within the row's range for device.
int WholeNumber(const TJsonValue& value, const TSettingRow& row, const TDeviceProfile& device = DesignDevice) {
  return WholeNumber(value, row.ProjectName, static_cast<int>(row.Min), static_cast<int>(row.MaxFor(device)));
}

// The value of a row's member, checked for a wallpaper made for device.
double RowValue(const TJsonValue& v, const TSettingRow& row, const TDeviceProfile& device) {
  const std::string name = row.ProjectName;
  switch (row.Type) {
    case stWhole: return WholeNumber(v, row, device);
    case stBool: return Need(v, jkBool, name).Bool ? 1 : 0;
    case stChoice: return Choice(v, row);
    case stReal:
      Need(v, jkNumber, name);
      if (!row.Accepts(v.Number)) Fail(v, "\"" + name + "\" must be a number from " + row.RangeText());
      return v.Number;
    case stGrey: {
      const int level = WholeNumber(v, row);
      if (!row.Accepts(level, device)) Fail(v, "\"" + name + "\" must be " + row.RangeText(device));
      return level;
    }
    case stOrigin: break;
  }
  Fail(v, "\"" + name + "\" is not a single value");
}

// Refuses members the format does not have: a misspelt name would otherwise be silently ignored.
void OnlyMembers(const TJsonValue& object, std::initializer_list<const char*> names, const std::string& where) {
  for (const TJsonMember& member : object.Members) {
    if (std::none_of(names.begin(), names.end(), [&](const char* name) { return member.Name == name; })) {
      Fail(member.Value, "unknown member \"" + member.Name + "\"" + where);
    }
  }
}

// The text of a path member: a string of at most PATH_MAX - 1 bytes without NUL, which every file name is. Anything
// else is refused at its place, never echoed: a long one would fill the error line, one cut at a NUL would name
// another file.
const std::string& PathText(const TJsonValue& value, const std::string& name) {
  const std::string& path = Need(value, jkString, name).Text;
  if (path.find('\0') != std::string::npos)
    Fail(value, "\"" + name + "\" holds a NUL character (\\u0000), which no file name has");
  if (path.size() >= PATH_MAX)
    Fail(value, "\"" + name + "\" is " + std::to_string(path.size()) + " bytes long; a path has at most " +
                    std::to_string(PATH_MAX - 1));
  return path;
}

// A path as the project writes it: relative to the project's folder when the file lies inside it, else absolute.
std::string ProjectPath(const std::string& file, const fs::path& folder) {
  // Works on the text of the paths, so symbolic links are not followed and the file need not
  // exist. With the project in /w, /w/pics/a.gif becomes pics/a.gif, while /x/a.gif would start
  // with ".." and stays absolute. An empty relative path means the two have no common root, such
  // as two Windows drives. An empty folder, from a project named without one, stands for the
  // working directory.
  const fs::path absolute = fs::absolute(file).lexically_normal();
  const fs::path base = fs::absolute(folder.empty() ? fs::path(".") : folder).lexically_normal();
  const fs::path relative = absolute.lexically_relative(base);
  if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
  return absolute.generic_string();
}

// The reverse of ProjectPath: pics/a.gif in a project in /w becomes /w/pics/a.gif. With an empty
// folder a relative path stays relative to the working directory.
std::string ResolvedPath(const std::string& path, const fs::path& folder) {
  const fs::path p(path);
  if (p.is_absolute() || folder.empty()) return p.lexically_normal().string();
  return (folder / p).lexically_normal().string();
}

std::string ReadProjectText(const std::string& fileName) {
  const auto tooLarge = [] { return EConvertError("The project file is larger than 16 MiB"); };
  // A pipe is read no further than the limit.
  std::unique_ptr<TFileStream> opened;
  try {
    opened = std::make_unique<TFileStream>(fileName, fmOpenRead, MaxProjectBytes);
  } catch (const EFileTooLarge&) {
    throw tooLarge();
  }
  TFileStream& stream = *opened;
  const std::int64_t size = stream.Size();
  if (size > MaxProjectBytes) throw tooLarge();
  std::string text(static_cast<std::size_t>(size), '\0');
  stream.ReadBuffer(text.data(), size);
  return text;
}

// The one device the pack's frames are made for. A frame without a source (a frame of an opened pack) is never
// rendered again and does not count; frames made for different devices cannot share the project's one device.
TDeviceProfile PackDevice(const TWallpack& pack, const std::string& projectFile) {
  std::optional<TDeviceProfile> device;
  for (std::size_t i = 0; i < pack.Count(); ++i) {
    const TWallpackFrame& frame = pack.Frame(i);
    if (frame.Source.empty()) continue;
    if (!device) device = frame.Settings.Device;
    if (frame.Settings.Device != *device) {
      EInvalidGraphicOperation error("The wallpack's frames are made for two devices, \"" + device->Name + "\" and \"" +
                                     frame.Settings.Device.Name + "\" (frame " + std::to_string(i + 1) +
                                     "); a project holds the frames of one device");
      error.NameFile(projectFile);
      throw error;
    }
  }
  return device.value_or(DesignDevice);
}

}  // namespace

TJsonValue FrameSettingsToJson(const TRenderSettings& settings) {
  TJsonValue object = TJsonValue::Object();
  for (const TSettingRow& row : RenderSettingRows()) {
    if (row.WrittenWhenSet && row.Get(settings) == row.Default()) continue;
    switch (row.Type) {
      case stWhole:
      case stGrey:
      case stReal: object.Add(row.ProjectName, TJsonValue::Of(row.Get(settings))); break;
      case stBool: object.Add(row.ProjectName, TJsonValue::Of(row.Get(settings) != 0)); break;
      case stChoice: {
        // An index past the catalogue (none is read so) writes the default's name.
        const double index = row.Get(settings);
        const std::vector<std::string> names = row.Names();
        object.Add(row.ProjectName,
                   TJsonValue::Of(names[static_cast<std::size_t>(row.Accepts(index) ? index : row.Default())]));
        break;
      }
      case stOrigin:
        if (settings.CropOrigin) {
          TJsonValue& crop = object.Add(row.ProjectName, TJsonValue::Object());
          crop.Add("left", TJsonValue::Of(settings.CropOrigin->X));
          crop.Add("top", TJsonValue::Of(settings.CropOrigin->Y));
        } else {
          object.Add(row.ProjectName, TJsonValue::Null());
        }
        break;
    }
  }
  return object;
}

TRenderSettings FrameSettingsFromJson(const TJsonValue& object, const TDeviceProfile& device) {
  Need(object, jkObject, "frame");
  TRenderSettings s;
  s.Device = device;
  for (const TJsonMember& member : object.Members) {
    const std::string& name = member.Name;
    const TJsonValue& v = member.Value;
    if (name == "source" || name == "frame" || name == "delay") continue;  // the frame's, not the settings'
    const TSettingRow* row = SettingRowNamed(name);
    if (row == nullptr) Fail(v, "unknown member \"" + name + "\" in a frame");
    if (row->Type != stOrigin) {
      row->Set(s, RowValue(v, *row, device));
    } else if (v.Kind == jkNull) {
      s.CropOrigin.reset();
    } else {
      Need(v, jkObject, name);
      OnlyMembers(v, {"left", "top"}, " in \"crop\"");
      const TJsonValue* left = v.Find("left");
      const TJsonValue* top = v.Find("top");
      if (left == nullptr || top == nullptr) Fail(v, "\"crop\" needs \"left\" and \"top\"");
      TSettingRow corner = *row;
      corner.ProjectName = "left";
      const int x = WholeNumber(*left, corner);
      corner.ProjectName = "top";
      s.CropOrigin = TPoint{x, WholeNumber(*top, corner)};
    }
  }
  return s;
}

void SaveWallpackProject(const TWallpack& pack, const std::string& projectFile, const std::string& packFile) {
  const fs::path folder = fs::path(projectFile).parent_path();
  TJsonValue root = TJsonValue::Object();
  root.Add("kind", TJsonValue::Of(ProjectKind));
  root.Add("version", TJsonValue::Of(WallpackProjectVersion));
  if (!packFile.empty()) root.Add("pack", TJsonValue::Of(ProjectPath(packFile, folder)));
  const TDeviceProfile device = PackDevice(pack, projectFile);
  // Only for another device, so that the projects of the design's device read as before.
  if (device != DesignDevice) root.Add("device", DeviceToJson(device));
  // Timing only where set, so that the projects of the design's pack read as before.
  if (pack.Loops) root.Add("loop", TJsonValue::Of(*pack.Loops));
  TJsonValue& frames = root.Add("frames", TJsonValue::Array());
  for (std::size_t i = 0; i < pack.Count(); ++i) {
    const TWallpackFrame& frame = pack.Frame(i);
    TJsonValue object = TJsonValue::Object();
    object.Add("source", frame.Source.empty() ? TJsonValue::Null() : TJsonValue::Of(ProjectPath(frame.Source, folder)));
    // Only for a later frame of an animated GIF, so that the projects of still pictures read as before.
    if (frame.SourceFrame > 0) object.Add("frame", TJsonValue::Of(frame.SourceFrame));
    if (frame.Delay) object.Add("delay", TJsonValue::Of(*frame.Delay));
    for (TJsonMember& member : FrameSettingsToJson(frame.Settings).Members)
      object.Add(std::move(member.Name), std::move(member.Value));
    frames.Items.push_back(std::move(object));
  }
  const std::string text = WriteJson(root);
  WriteFileSafely(projectFile, [&text](TStream& stream) {
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  });
}

namespace {

// A frame of the project as read, before it is rendered.
struct TProjectEntry {
  std::string Source;  // resolved; "" for none
  int SourceFrame = 0;
  std::optional<int> Delay;
  TRenderSettings Settings;
};

// The project's members besides its frames: an object of the format's members only, of its kind, of a version this
// program reads; the pack it names, resolved against folder, into load.PackFile. Returns the device its frames are
// made for.
TDeviceProfile ReadProjectHeader(const TJsonValue& root, const fs::path& folder, TWallpackProjectLoad& load) {
  Need(root, jkObject, "the project");
  OnlyMembers(root, {"kind", "version", "pack", "device", "loop", "frames"}, "");
  const TJsonValue* kind = root.Find("kind");
  if (kind == nullptr || kind->Kind != jkString || kind->Text != ProjectKind) {
    Fail(kind ? *kind : root, std::string("not a wallpack project (\"kind\" must be \"") + ProjectKind + "\")");
  }
  const TJsonValue* version = root.Find("version");
  if (version == nullptr) Fail(root, "the project has no \"version\"");
  const int v = WholeNumber(*version, "version", 1, 1 << 30);
  if (v > WallpackProjectVersion) {
    Fail(*version, "version " + std::to_string(v) + " is newer than this program reads (" +
                       std::to_string(WallpackProjectVersion) + ")");
  }
  if (const TJsonValue* p = root.Find("pack")) load.PackFile = ResolvedPath(PathText(*p, "pack"), folder);
  if (const TJsonValue* loop = root.Find("loop")) load.Loops = WholeNumber(*loop, "loop", 0, MaxLoopCount);
  const TJsonValue* device = root.Find("device");
  if (device == nullptr) return DesignDevice;
  try {
    return DeviceFromJson(*device);
  } catch (const EDeviceFault& e) {
    TJsonValue at;
    at.Line = e.Line;
    at.Column = e.Column;
    Fail(at, std::string("\"device\": ") + e.what());
  }
}

// A frame's object: its settings, its source resolved against folder (null for a frame of the pack) and the frame
// of that source.
TProjectEntry EntryOf(const TJsonValue& object, const fs::path& folder, const TDeviceProfile& device) {
  TProjectEntry entry;
  entry.Settings = FrameSettingsFromJson(object, device);
  const TJsonValue* source = object.Find("source");
  if (source == nullptr) Fail(object, "a frame needs \"source\" (a file, or null for a frame of the pack)");
  if (source->Kind != jkNull) {
    const std::string& path = PathText(*source, "source");
    if (path.empty()) Fail(*source, "\"source\" is empty");
    entry.Source = ResolvedPath(path, folder);
  }
  if (const TJsonValue* frame = object.Find("frame"))
    entry.SourceFrame = WholeNumber(*frame, "frame", 0, MaxSourceFrame);
  if (const TJsonValue* delay = object.Find("delay")) entry.Delay = WholeNumber(*delay, "delay", 0, MaxFrameDelay);
  return entry;
}

// The project file's frames, every one checked before any is rendered; an error names the file.
std::vector<TProjectEntry> ReadProjectEntries(const std::string& projectFile, const TWallpack& pack,
                                              TWallpackProjectLoad& load) {
  const fs::path folder = fs::path(projectFile).parent_path();
  std::vector<TProjectEntry> entries;
  NamingFile(projectFile, [&] {
    const TJsonValue root = ParseJson(ReadProjectText(projectFile));
    const TDeviceProfile device = ReadProjectHeader(root, folder, load);
    const TJsonValue* frames = root.Find("frames");
    if (frames == nullptr) Fail(root, "the project has no \"frames\"");
    Need(*frames, jkArray, "frames");
    // Refused before a frame is rendered, so that a small file cannot ask for an endless pack.
    const std::string excess = pack.FrameLimits().Excess(frames->Items.size());
    if (!excess.empty()) Fail(*frames, "the project has " + excess);
    entries.reserve(frames->Items.size());
    for (const TJsonValue& object : frames->Items) entries.push_back(EntryOf(object, folder, device));
  });
  return entries;
}

// The frames of the project's pack, read when a frame first needs one, and once; its warnings go to load.
class TPackFrames {
 public:
  TPackFrames(const std::string& projectFile, const TWallpack& pack, std::size_t entries, TWallpackProjectLoad& load)
      : projectFile_(projectFile), pack_(pack), entries_(entries), load_(load) {}

  // The pack's frame index; why says why it is needed, for the error when the project names no pack.
  TBitmap& Frame(std::size_t index, const std::string& why) {
    if (!read_) Read(why);
    return frames_[index];
  }

 private:
  void Read(const std::string& why) {
    if (load_.PackFile.empty()) {
      EFOpenError error(why + ", and the project names no pack to take the frame from");
      error.NameFile(projectFile_);
      throw error;
    }
    std::vector<std::string> warnings;
    frames_ = ReadPackFrames(load_.PackFile, pack_.Limits(), &warnings, pack_.FrameLimits());
    read_ = true;
    if (!warnings.empty()) load_.Warnings.push_back({load_.PackFile, warnings});
    if (frames_.size() != entries_) {
      EConvertError error("The pack holds " + std::to_string(frames_.size()) + " frames and the project " +
                          std::to_string(entries_) + "; its frames cannot stand for the project's");
      error.NameFile(load_.PackFile);
      throw error;
    }
  }

  const std::string& projectFile_;
  const TWallpack& pack_;
  std::size_t entries_;  // the project's frames, which the pack must hold as many of
  TWallpackProjectLoad& load_;
  bool read_ = false;
  std::vector<TBitmap> frames_;
};

// Frame i of the project into loaded: rendered from its source, or, with no source or a missing one, the pack's
// frame kept as it is.
void LoadEntry(TWallpack& loaded, const TProjectEntry& entry, std::size_t i, TPackFrames& packFrames,
               TWallpackProjectLoad& load) {
  std::error_code error;
  if (entry.Source.empty() || !fs::exists(entry.Source, error)) {
    const std::string why = entry.Source.empty() ? "Frame " + std::to_string(i + 1) + " has no source"
                                                 : "Frame " + std::to_string(i + 1) + ": the source \"" + entry.Source +
                                                       "\" does not exist";
    TWallpackFrame frame;
    frame.Source = entry.Source;
    frame.SourceFrame = entry.SourceFrame;
    frame.Settings = entry.Settings;
    frame.Delay = entry.Delay;
    frame.Fixed = true;
    frame.Wallpaper.Assign(packFrames.Frame(i, why));
    loaded.Insert(std::move(frame));
    if (!entry.Source.empty()) load.Missing.push_back(entry.Source);
  } else {
    const std::size_t at = loaded.Add(entry.Source, entry.Settings, std::nullopt, entry.SourceFrame);
    loaded.SetDelay(at, entry.Delay);
    const TWallpackFrame& frame = loaded.Frame(loaded.Count() - 1);
    if (!frame.Warnings.empty()) load.Warnings.push_back({entry.Source, frame.Warnings});
  }
}

}  // namespace

TWallpackProjectLoad OpenWallpackProject(TWallpack& pack, const std::string& projectFile,
                                         const std::function<void(std::size_t done, std::size_t total)>& progress) {
  TWallpackProjectLoad load;
  const std::vector<TProjectEntry> entries = ReadProjectEntries(projectFile, pack, load);
  TPackFrames packFrames(projectFile, pack, entries.size(), load);
  TWallpack loaded(pack.Limits(), pack.FrameLimits());
  loaded.Loops = load.Loops;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    LoadEntry(loaded, entries[i], i, packFrames, load);
    if (progress) progress(i + 1, entries.size());
  }
  pack = std::move(loaded);
  return load;
}
