// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device file: a device profile as a small JSON object (README, "The device file"):
//
//   { "name": "design",                     a non-empty string
//     "width": 96, "height": 92,            the largest wallpaper, whole numbers 1 to 4096
//     "greys": [0, 128, 192, 255],          2 to 16 code values 0 to 255, rising
//     "light": [0, 0.2158, 0.5271, 1],      optional: the light of each grey, 0 to 1, rising with the grey
//     "pitch_mm": 0.3,                      optional (0.3): the pixel pitch, 0.01 to 10 mm
//     "distance_mm": 300 }                  optional (300): the viewing distance, 50 to 10000 mm
//
// The reading is strict: an unknown member, a duplicate, a wrong type or a value out of range is refused with a
// message that names the file and the member ("device.json: greys must rise: 128 after 192"). The wallpack project
// file embeds the same object as its "device".

#include <string>

#include "converter/Device.h"
#include "converter/Json.h"
#include "platform/Errors.h"

// A fault of a device object, "<member> <what is wrong>", with the place of the value at fault in the text it was
// read from (0 for a made value), so that a file that embeds the object can say where it lies.
class EDeviceFault : public EConvertError {
 public:
  EDeviceFault(const std::string& what, const TJsonValue& at) : EConvertError(what), Line(at.Line), Column(at.Column) {}
  int Line, Column;
};

// The profile an object of the device file's members gives; a fault raises EDeviceFault.
TDeviceProfile DeviceFromJson(const TJsonValue& object);
// The profile as that object: every member, "light" only where it is known.
TJsonValue DeviceToJson(const TDeviceProfile& device);

// The profile in text, a device file's whole content; a fault raises EConvertError naming fileNameForMessages
// ("device.json: width must be a whole number from 1 to 4096, not 5000"; a fault of the JSON itself with its line
// and column).
TDeviceProfile ParseDeviceJson(const std::string& text, const std::string& fileNameForMessages);
// The device file's text of a profile, which ParseDeviceJson reads back as the same profile. A profile that the
// file could not hold (DeviceFault) raises EInvalidArgument.
std::string DeviceJson(const TDeviceProfile& device);

// Reads a device file (at most 64 KiB). Every failure raises an exception naming the file.
TDeviceProfile ReadDeviceFile(const std::string& fileName);
// Writes the profile as a device file, replaced only once complete.
void WriteDeviceFile(const std::string& fileName, const TDeviceProfile& device);

// The first reason a profile made in code is not one a device file holds, "" for none (the message of the member,
// as the reader words it).
std::string DeviceFault(const TDeviceProfile& device);
