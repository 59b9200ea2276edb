#include "platform/Graphic.h"

#include "platform/Errors.h"

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  WriteFileSafely(fileName, [&](TStream& s) { SaveToStream(s); });
}

void TGraphic::Assign(const TGraphic& source) {
  if (!source.AssignTo(*this)) throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

bool TGraphic::AssignTo(TGraphic&) const { return false; }

std::string ExtractFileExt(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return fileName.substr(dot);
}
