#include "platform/ui/fonts.h"

#include "platform/ui/kit_base.h"

QColor colour_of(ColourRef colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QFont kit_font(const Text& face, int pixel_height, bool bold) {
    QFont font;
    font.setFamilies({qstring_of(face), "WenQuanYi Micro Hei", "Noto Sans CJK SC",
                      "Source Han Sans SC", "Noto Serif CJK SC", "AR PL UMing CN"});
    font.setPixelSize(pixel_height > 0 ? pixel_height : 12);
    font.setBold(bold);
    return font;
}
