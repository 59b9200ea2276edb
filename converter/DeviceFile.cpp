// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/DeviceFile.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "converter/SettingsSchema.h"
#include "platform/Stream.h"

namespace {

// A device file is a few hundred bytes; anything far larger is not one.
constexpr std::int64_t MaxDeviceFileBytes = 64 << 10;
// The name is shown in the window's device setting and in messages.
constexpr std::size_t MaxNameBytes = 100;
constexpr double MinPitchMm = 0.01, MaxPitchMm = 10;         // a phone's pixel to a billboard's
constexpr double MinDistanceMm = 50, MaxDistanceMm = 10000;  // a loupe's reach to across a room

// Every member DeviceFromJson accepts. A member added to the reader or to DeviceToJson must be
// added here too: DeviceFault reads the writer's output back, so a name missing here would make
// DeviceJson refuse every profile that has it.
const char* const kMembers[] = {"name", "width", "height", "greys", "light", "pitch_mm", "distance_mm"};

// The fault takes its line and column from the value passed, so callers pass the narrowest one at
// fault: a single grey rather than the array, or the object where a member is absent.
[[noreturn]] void Fail(const TJsonValue& at, const std::string& what) { throw EDeviceFault(what, at); }

// What a refused value was, for the message: a number as written, any other kind by its kind.
std::string Shown(const TJsonValue& value) {
  switch (value.Kind) {
    case jkNumber: return NumberText(value.Number);
    case jkString: return "a string";
    case jkBool: return value.Bool ? "true" : "false";
    case jkNull: return "null";
    case jkArray: return "an array";
    case jkObject: return "an object";
  }
  return "";
}

// The kind is tested first and the range before the cast, since converting a double that does not
// fit an int is undefined. Both bounds are allowed; 96.0 passes as 96, while 96.5 differs from its
// truncation and is refused.
int WholeNumber(const TJsonValue& value, const std::string& name, int low, int high) {
  if (value.Kind != jkNumber || value.Number != std::trunc(value.Number) || value.Number < low || value.Number > high)
    Fail(value, name + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                    ", not " + Shown(value));
  return static_cast<int>(value.Number);
}

double Number(const TJsonValue& value, const std::string& name, double low, double high) {
  // A JSON number is always finite: the reader takes no NaN or Infinity.
  if (value.Kind != jkNumber || !(value.Number >= low && value.Number <= high))
    Fail(value,
         name + " must be a number from " + NumberText(low) + " to " + NumberText(high) + ", not " + Shown(value));
  return value.Number;
}

// For required members; optional ones go through Find directly, so that their absence is no fault.
const TJsonValue& Member(const TJsonValue& object, const char* name) {
  const TJsonValue* value = object.Find(name);
  if (value == nullptr) Fail(object, std::string(name) + " is missing");
  return *value;
}

std::string ReadDeviceText(const std::string& fileName) {
  const auto tooLarge = [] { return EConvertError("A device file holds at most 64 KiB"); };
  std::unique_ptr<TFileStream> opened;
  try {
    opened = std::make_unique<TFileStream>(fileName, fmOpenRead, MaxDeviceFileBytes);
  } catch (const EFileTooLarge&) {
    throw tooLarge();
  }
  const std::int64_t size = opened->Size();
  // Tested before the string is allocated, so the limit bounds the memory as well: 65536 bytes
  // pass, 65537 do not.
  if (size > MaxDeviceFileBytes) throw tooLarge();
  std::string text(static_cast<std::size_t>(size), '\0');
  opened->ReadBuffer(text.data(), size);
  return text;
}

}  // namespace

// Members are checked in a fixed order and the first fault ends the reading. The greys come before
// the light, whose length is compared with theirs. An absent optional member leaves the default of
// TDeviceProfile in place.
TDeviceProfile DeviceFromJson(const TJsonValue& object) {
  if (object.Kind != jkObject) Fail(object, "the device must be a JSON object, not " + Shown(object));
  // Without this pass a misspelt optional member, say "pitch" for "pitch_mm", would go unnoticed
  // and the default of 0.3 would stand.
  for (const TJsonMember& member : object.Members) {
    bool known = false;
    for (const char* name : kMembers) known = known || member.Name == name;
    if (!known) Fail(member.Value, "unknown member \"" + member.Name + "\"");
  }
  TDeviceProfile device;

  const TJsonValue& name = Member(object, "name");
  if (name.Kind != jkString) Fail(name, "name must be a string, not " + Shown(name));
  if (name.Text.empty()) Fail(name, "name must not be empty");
  // The length counts bytes, not characters: a letter that takes two bytes in UTF-8 uses up two of
  // the 100.
  if (name.Text.size() > MaxNameBytes) Fail(name, "name must be at most 100 bytes long");
  // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would fall below 0x20 without
  // the cast, so accented names would be refused.
  for (const char c : name.Text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Fail(name, "name must not hold control characters");
  device.Name = name.Text;

  device.MaxWidth = WholeNumber(Member(object, "width"), "width", 1, MaxDeviceSide);
  device.MaxHeight = WholeNumber(Member(object, "height"), "height", 1, MaxDeviceSide);

  const TJsonValue& greys = Member(object, "greys");
  if (greys.Kind != jkArray) Fail(greys, "greys must be an array of code values, not " + Shown(greys));
  // Tested before the loop, so push_back cannot run past its 16 places and raise an
  // EInvalidArgument that has no line or column.
  if (greys.Items.size() < MinDeviceGreys || greys.Items.size() > MaxDeviceGreys)
    Fail(greys, "greys must hold 2 to 16 code values, not " + std::to_string(greys.Items.size()));
  for (const TJsonValue& grey : greys.Items) {
    if (grey.Kind != jkNumber || grey.Number != std::trunc(grey.Number) || grey.Number < 0 || grey.Number > 255)
      Fail(grey, "greys must be whole numbers from 0 to 255, not " + Shown(grey));
    const int level = static_cast<int>(grey.Number);
    // Equal levels are refused too, so GreyIndex has one answer per level: 0, 128, 128 fails at
    // the third value. The empty test comes first because back() needs at least one item.
    if (!device.Greys.empty() && level <= device.Greys.back())
      Fail(grey, "greys must rise: " + std::to_string(level) + " after " + std::to_string(device.Greys.back()));
    device.Greys.push_back(static_cast<std::uint8_t>(level));
  }

  if (const TJsonValue* light = object.Find("light")) {
    if (light->Kind != jkArray) Fail(*light, "light must be an array of numbers, not " + Shown(*light));
    // LightOf uses one index for both lists, so they must be equally long.
    if (light->Items.size() != device.GreyCount())
      Fail(*light, "light must hold one value per grey (" + std::to_string(device.GreyCount()) + "), not " +
                       std::to_string(light->Items.size()));
    for (const TJsonValue& value : light->Items) {
      if (value.Kind != jkNumber || !(value.Number >= 0 && value.Number <= 1))
        Fail(value, "light must be numbers from 0 to 1, not " + Shown(value));
      const double l = value.Number;
      if (!device.Light.empty() && l <= device.Light.back())
        Fail(value, "light must rise with the grey: " + NumberText(l) + " after " + NumberText(device.Light.back()));
      device.Light.push_back(l);
    }
    // LightOf reads Light only when this is set; otherwise it decodes the code values.
    device.LightKnown = true;
  }
  if (const TJsonValue* pitch = object.Find("pitch_mm"))
    device.PitchMm = Number(*pitch, "pitch_mm", MinPitchMm, MaxPitchMm);
  if (const TJsonValue* distance = object.Find("distance_mm"))
    device.DistanceMm = Number(*distance, "distance_mm", MinDistanceMm, MaxDistanceMm);
  return device;
}

// Writes the profile unchecked; DeviceJson is where a bad one is refused. Each array is filled
// before the next Add, so no reference is used after the object has changed.
TJsonValue DeviceToJson(const TDeviceProfile& device) {
  TJsonValue object = TJsonValue::Object();
  object.Add("name", TJsonValue::Of(device.Name));
  object.Add("width", TJsonValue::Of(device.MaxWidth));
  object.Add("height", TJsonValue::Of(device.MaxHeight));
  TJsonValue& greys = object.Add("greys", TJsonValue::Array());
  for (const std::uint8_t grey : device.Greys) greys.Items.push_back(TJsonValue::Of(static_cast<int>(grey)));
  // Leaving the member out is how the file says the light is unknown: on reading, LightKnown then
  // stays false.
  if (device.LightKnown) {
    TJsonValue& light = object.Add("light", TJsonValue::Array());
    for (const double l : device.Light) light.Items.push_back(TJsonValue::Of(l));
  }
  object.Add("pitch_mm", TJsonValue::Of(device.PitchMm));
  object.Add("distance_mm", TJsonValue::Of(device.DistanceMm));
  return object;
}

// Runs the profile through the writer and the reader and drops the result, so the rules stand in
// DeviceFromJson alone. With a width of 5000 and a single grey, the width's message is returned,
// being checked first.
std::string DeviceFault(const TDeviceProfile& device) {
  try {
    // Through the text, so that a value the file cannot hold (not finite) is refused as the reader refuses it.
    DeviceFromJson(ParseJson(WriteJson(DeviceToJson(device))));
  } catch (const EDeviceFault& e) {
    return e.what();
  }
  return "";
}

TDeviceProfile ParseDeviceJson(const std::string& text, const std::string& fileNameForMessages) {
  return NamingFile(fileNameForMessages, [&] { return DeviceFromJson(ParseJson(text)); });
}

std::string DeviceJson(const TDeviceProfile& device) {
  const std::string fault = DeviceFault(device);
  if (!fault.empty()) throw EInvalidArgument("The device cannot be written: " + fault);
  return WriteJson(DeviceToJson(device));
}

// Only the reading is wrapped here, as ParseDeviceJson wraps the parsing itself; wrapping the
// whole call would nest one NamingFile in another.
TDeviceProfile ReadDeviceFile(const std::string& fileName) {
  return ParseDeviceJson(NamingFile(fileName, [&] { return ReadDeviceText(fileName); }), fileName);
}

void WriteDeviceFile(const std::string& fileName, const TDeviceProfile& device) {
  // The text is made before the file is touched, so a profile that DeviceJson refuses leaves an
  // existing file as it was.
  const std::string text = DeviceJson(device);
  WriteFileSafely(
      fileName, [&text](TStream& stream) { stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size())); });
}
