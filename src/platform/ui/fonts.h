// Fonts and colours as the window definitions name them.
#pragma once

#include "platform/text.h"

#include <QColor>
#include <QFont>
#include <cstdint>

// A colour reference: 0x00BBGGRR.
using ColourRef = std::uint32_t;
QColor colour_of(ColourRef colour);

// A font of the given face (GBK), falling back to an installed CJK family when the face is
// missing; the height is in pixels.
QFont kit_font(const Text& face, int pixel_height, bool bold = false);
