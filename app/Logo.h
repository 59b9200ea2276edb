// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The maker's logo: a 96 x 40 two-colour GIF, (13, 13, 13) on transparent white, made at build time by our own
// encoder (LogoGen.cpp) and decoded at window creation through the picture loader's GIF registration.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Graphic.h"

extern const std::uint8_t kLogoGif[];
extern const std::size_t kLogoGifSize;

// Decodes the logo with the graphic class registered for ".gif"; raises EInvalidGraphic
// "Unknown picture file extension (.gif)" when the GIF library has not been started.
std::unique_ptr<TGraphic> LoadLogo();
