// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Logo.h"

#include "platform/Errors.h"
#include "platform/Stream.h"

// Decodes the built-in GIF bytes into a new graphic, made by the factory registered for "gif", and
// gives the caller ownership of it.
std::unique_ptr<TGraphic> LoadLogo() {
  const TGraphicFactory* factory = TPicture::FindFileFormat("gif");
  if (factory == nullptr) throw EInvalidGraphic("Unknown picture file extension (.gif)");
  std::unique_ptr<TGraphic> logo = (*factory)();
  TBytesStream stream(kLogoGif, kLogoGifSize);
  logo->LoadFromStream(stream);
  return logo;
}
