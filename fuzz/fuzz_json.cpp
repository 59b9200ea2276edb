// SPDX-License-Identifier: GPL-2.0-or-later
// The project file's JSON reader: any text either parses or raises EConvertError, never more than MaxJsonDepth
// deep; what parses writes out as text that parses again to the same writing. The device file's reader on the
// same text: a profile or EConvertError, and a profile read writes out as a file that reads back as it.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "converter/DeviceFile.h"
#include "converter/Json.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TJsonValue value;
  try {
    value = ParseJson(text);
  } catch (const EConvertError&) {
    return 0;
  }
  try {
    const TDeviceProfile device = DeviceFromJson(value);
    if (ParseDeviceJson(DeviceJson(device), "device.json") != device) std::abort();
  } catch (const EConvertError&) {
  }
  const std::string written = WriteJson(value);
  try {
    if (WriteJson(ParseJson(written)) != written) std::abort();
  } catch (const Exception&) {
    std::abort();  // our own writing must read back
  }
  return 0;
}
