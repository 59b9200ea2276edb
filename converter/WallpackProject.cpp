// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/WallpackProject.h"

#include <limits.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

#include "converter/Choices.h"
#include "converter/Device.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "resample/Resample.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ProjectKind = "korvana-wallpack";
// A project of a thousand frames is some 400 KB; anything far larger is not one.
constexpr std::int64_t MaxProjectBytes = 16 << 20;
constexpr int MaxCropOrigin = 1000000000;
constexpr int MaxSourceFrame =
    1000000;  // far past any GIF a reader accepts  // as --offset: keeps origin + frame size inside 32 bits

std::string FilterName(int index) {
  std::string name = index >= 0 && index < ResampleFilterCount ? ResampleFilters[index].Name : "lanczos3";
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

[[noreturn]] void Fail(const TJsonValue& at, const std::string& what) {
  throw EConvertError("line " + std::to_string(at.Line) + ", column " + std::to_string(at.Column) + ": " + what);
}

const TJsonValue& Need(const TJsonValue& value, TJsonKind kind, const std::string& name) {
  static const char* const kinds[] = {"null", "true or false", "a number", "a string", "an array", "an object"};
  if (value.Kind != kind) Fail(value, "\"" + name + "\" must be " + kinds[kind]);
  return value;
}

int WholeNumber(const TJsonValue& value, const std::string& name, int low, int high) {
  Need(value, jkNumber, name);
  if (value.Number != std::trunc(value.Number) || value.Number < low || value.Number > high) {
    Fail(value, "\"" + name + "\" must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<int>(value.Number);
}

// The index of the value's text among names.
int Choice(const TJsonValue& value, const std::string& name, const std::vector<const char*>& names) {
  Need(value, jkString, name);
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < n; ++i)
    if (value.Text == names[i]) return static_cast<int>(i);
  std::string list;
  for (std::size_t i = 0; i < n; ++i) list += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(names[i]);
  Fail(value, "\"" + name + "\" must be " + list + ", not \"" + value.Text + "\"");
}

// The names of a catalogue's rows, in its order.
template <class Row, std::size_t N>
std::vector<const char*> NamesOf(const Row (&rows)[N]) {
  std::vector<const char*> names;
  for (const Row& row : rows) names.push_back(row.Name);
  return names;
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
  const fs::path absolute = fs::absolute(file).lexically_normal();
  const fs::path base = fs::absolute(folder.empty() ? fs::path(".") : folder).lexically_normal();
  const fs::path relative = absolute.lexically_relative(base);
  if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
  return absolute.generic_string();
}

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

}  // namespace

TJsonValue FrameSettingsToJson(const TRenderSettings& settings) {
  TJsonValue object = TJsonValue::Object();
  object.Add("width", TJsonValue::Of(settings.WallWidth));
  object.Add("height", TJsonValue::Of(settings.WallHeight));
  object.Add("keepProportions", TJsonValue::Of(settings.KeepProportions));
  object.Add("fit", TJsonValue::Of(Fittings[std::clamp(settings.Fitting, 0, FittingCount - 1)].Name));
  object.Add("filter", TJsonValue::Of(FilterName(settings.Filter)));
  object.Add("dither", TJsonValue::Of(DitherMethodOf(settings.DitherMode).Name));
  object.Add("strength", TJsonValue::Of(settings.DitherOptions.Strength));
  object.Add("linear", TJsonValue::Of(settings.DitherOptions.LinearLight));
  object.Add("background", TJsonValue::Of(settings.BackgroundLevel));
  object.Add("brightness", TJsonValue::Of(settings.Tone.Brightness));
  object.Add("contrast", TJsonValue::Of(settings.Tone.Contrast));
  object.Add("gamma", TJsonValue::Of(settings.Tone.Gamma));
  object.Add("autoTone", TJsonValue::Of(settings.Tone.Auto));
  object.Add("grey", TJsonValue::Of(GreyModes[settings.Tone.GreyMode].Name));
  object.Add("transparentOn", TJsonValue::Of(Grounds[settings.Tone.TransparentOnBackground].Name));
  if (settings.CropOrigin) {
    TJsonValue& crop = object.Add("crop", TJsonValue::Object());
    crop.Add("left", TJsonValue::Of(settings.CropOrigin->X));
    crop.Add("top", TJsonValue::Of(settings.CropOrigin->Y));
  } else {
    object.Add("crop", TJsonValue::Null());
  }
  return object;
}

TRenderSettings FrameSettingsFromJson(const TJsonValue& object) {
  Need(object, jkObject, "frame");
  TRenderSettings s;
  for (const TJsonMember& member : object.Members) {
    const std::string& name = member.Name;
    const TJsonValue& v = member.Value;
    if (name == "source" || name == "frame") continue;  // the frame's, not the settings'
    if (name == "width") {
      s.WallWidth = WholeNumber(v, name, 1, DesignDevice.MaxWidth);
    } else if (name == "height") {
      s.WallHeight = WholeNumber(v, name, 1, DesignDevice.MaxHeight);
    } else if (name == "keepProportions") {
      s.KeepProportions = Need(v, jkBool, name).Bool;
    } else if (name == "fit") {
      s.Fitting = Fittings[Choice(v, name, NamesOf(Fittings))].Fitting;
    } else if (name == "filter") {
      Need(v, jkString, name);
      s.Filter = -1;
      for (int i = 0; i < ResampleFilterCount; ++i)
        if (v.Text == FilterName(i)) s.Filter = i;
      if (s.Filter < 0) {
        std::string list;
        for (int i = 0; i < ResampleFilterCount; ++i) list += (i == 0 ? "" : ", ") + FilterName(i);
        Fail(v, "\"filter\" must be one of " + list + ", not \"" + v.Text + "\"");
      }
    } else if (name == "dither") {
      s.DitherMode = DitherMethods[Choice(v, name, NamesOf(DitherMethods))].Mode;
    } else if (name == "strength") {
      s.DitherOptions.Strength = WholeNumber(v, name, 0, 100);
    } else if (name == "linear") {
      s.DitherOptions.LinearLight = Need(v, jkBool, name).Bool;
    } else if (name == "background") {
      s.BackgroundLevel = WholeNumber(v, name, 0, 255);
      if (DesignDevice.GreyIndex(s.BackgroundLevel) < 0) Fail(v, "\"background\" must be " + DesignDevice.GreysText());
    } else if (name == "brightness") {
      s.Tone.Brightness = WholeNumber(v, name, TToneSettings::MinLevel, TToneSettings::MaxLevel);
    } else if (name == "contrast") {
      s.Tone.Contrast = WholeNumber(v, name, TToneSettings::MinLevel, TToneSettings::MaxLevel);
    } else if (name == "gamma") {
      Need(v, jkNumber, name);
      if (!(v.Number >= TToneSettings::MinGamma && v.Number <= TToneSettings::MaxGamma)) {
        Fail(v, "\"gamma\" must be a number from 0.2 to 5");
      }
      s.Tone.Gamma = v.Number;
    } else if (name == "autoTone") {
      s.Tone.Auto = Need(v, jkBool, name).Bool;
    } else if (name == "grey") {
      s.Tone.GreyMode = GreyModes[Choice(v, name, NamesOf(GreyModes))].Mode;
    } else if (name == "transparentOn") {
      s.Tone.TransparentOnBackground = Grounds[Choice(v, name, NamesOf(Grounds))].OnBackground;
    } else if (name == "crop") {
      if (v.Kind == jkNull) {
        s.CropOrigin.reset();
        continue;
      }
      Need(v, jkObject, name);
      OnlyMembers(v, {"left", "top"}, " in \"crop\"");
      const TJsonValue* left = v.Find("left");
      const TJsonValue* top = v.Find("top");
      if (left == nullptr || top == nullptr) Fail(v, "\"crop\" needs \"left\" and \"top\"");
      s.CropOrigin = TPoint{WholeNumber(*left, "left", -MaxCropOrigin, MaxCropOrigin),
                            WholeNumber(*top, "top", -MaxCropOrigin, MaxCropOrigin)};
    } else {
      Fail(v, "unknown member \"" + name + "\" in a frame");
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
  TJsonValue& frames = root.Add("frames", TJsonValue::Array());
  for (std::size_t i = 0; i < pack.Count(); ++i) {
    const TWallpackFrame& frame = pack.Frame(i);
    TJsonValue object = TJsonValue::Object();
    object.Add("source", frame.Source.empty() ? TJsonValue::Null() : TJsonValue::Of(ProjectPath(frame.Source, folder)));
    // Only for a later frame of an animated GIF, so that the projects of still pictures read as before.
    if (frame.SourceFrame > 0) object.Add("frame", TJsonValue::Of(frame.SourceFrame));
    for (TJsonMember& member : FrameSettingsToJson(frame.Settings).Members)
      object.Add(std::move(member.Name), std::move(member.Value));
    frames.Items.push_back(std::move(object));
  }
  const std::string text = WriteJson(root);
  WriteFileSafely(projectFile, [&text](TStream& stream) {
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  });
}

TWallpackProjectLoad OpenWallpackProject(TWallpack& pack, const std::string& projectFile,
                                         const std::function<void(std::size_t done, std::size_t total)>& progress) {
  const fs::path folder = fs::path(projectFile).parent_path();
  struct TEntry {
    std::string Source;  // resolved; "" for none
    int SourceFrame = 0;
    TRenderSettings Settings;
  };
  std::vector<TEntry> entries;
  TWallpackProjectLoad load;
  NamingFile(projectFile, [&] {
    const TJsonValue root = ParseJson(ReadProjectText(projectFile));
    Need(root, jkObject, "the project");
    OnlyMembers(root, {"kind", "version", "pack", "frames"}, "");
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
    const TJsonValue* frames = root.Find("frames");
    if (frames == nullptr) Fail(root, "the project has no \"frames\"");
    Need(*frames, jkArray, "frames");
    // Refused before a frame is rendered, so that a small file cannot ask for an endless pack.
    const std::string excess = pack.FrameLimits().Excess(frames->Items.size());
    if (!excess.empty()) Fail(*frames, "the project has " + excess);
    entries.reserve(frames->Items.size());
    for (const TJsonValue& object : frames->Items) {
      TEntry entry;
      entry.Settings = FrameSettingsFromJson(object);
      const TJsonValue* source = object.Find("source");
      if (source == nullptr) Fail(object, "a frame needs \"source\" (a file, or null for a frame of the pack)");
      if (source->Kind != jkNull) {
        const std::string& path = PathText(*source, "source");
        if (path.empty()) Fail(*source, "\"source\" is empty");
        entry.Source = ResolvedPath(path, folder);
      }
      if (const TJsonValue* frame = object.Find("frame"))
        entry.SourceFrame = WholeNumber(*frame, "frame", 0, MaxSourceFrame);
      entries.push_back(std::move(entry));
    }
  });

  // The pack is read only when a frame needs it, and once.
  std::optional<std::vector<TBitmap>> packFrames;
  const auto packFrame = [&](std::size_t index, const std::string& why) -> TBitmap& {
    if (!packFrames) {
      if (load.PackFile.empty()) {
        EFOpenError error(why + ", and the project names no pack to take the frame from");
        error.NameFile(projectFile);
        throw error;
      }
      std::vector<std::string> warnings;
      packFrames = ReadPackFrames(load.PackFile, pack.Limits(), &warnings, pack.FrameLimits());
      if (!warnings.empty()) load.Warnings.push_back({load.PackFile, warnings});
      if (packFrames->size() != entries.size()) {
        EConvertError error("The pack holds " + std::to_string(packFrames->size()) + " frames and the project " +
                            std::to_string(entries.size()) + "; its frames cannot stand for the project's");
        error.NameFile(load.PackFile);
        throw error;
      }
    }
    return (*packFrames)[index];
  };

  TWallpack loaded(pack.Limits(), pack.FrameLimits());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TEntry& entry = entries[i];
    std::error_code error;
    if (entry.Source.empty() || !fs::exists(entry.Source, error)) {
      const std::string why = entry.Source.empty() ? "Frame " + std::to_string(i + 1) + " has no source"
                                                   : "Frame " + std::to_string(i + 1) + ": the source \"" +
                                                         entry.Source + "\" does not exist";
      TWallpackFrame frame;
      frame.Source = entry.Source;
      frame.SourceFrame = entry.SourceFrame;
      frame.Settings = entry.Settings;
      frame.Fixed = true;
      frame.Wallpaper.Assign(packFrame(i, why));
      loaded.Insert(std::move(frame));
      if (!entry.Source.empty()) load.Missing.push_back(entry.Source);
    } else {
      loaded.Add(entry.Source, entry.Settings, std::nullopt, entry.SourceFrame);
      const TWallpackFrame& frame = loaded.Frame(loaded.Count() - 1);
      if (!frame.Warnings.empty()) load.Warnings.push_back({entry.Source, frame.Warnings});
    }
    if (progress) progress(i + 1, entries.size());
  }
  pack = std::move(loaded);
  return load;
}
