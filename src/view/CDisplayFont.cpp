/*
 * Builds the display font from a description and measures it once, so the layout reads fixed
 * widths and a height.
 */
#include "view/CDisplayFont.h"

#include "uikit/CFontFace.h"

#include <QFontMetrics>
#include <algorithm>

void CDisplayFont::Set(const LogFont& description) {
    font_ = CFontFace::Display(description);
    const QFontMetrics fm(font_);
    charHeight_ = hexCharWidth_ = maxCharWidth_ = 0;
    const QString digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < digits.size(); ++i) {
        const int advance = fm.horizontalAdvance(digits.mid(i, 1));
        // Only 0-9 and A-F set the hex width and the height; all 36 characters compete for the
        // widest.
        if (i < 16) {
            charHeight_ = std::max(charHeight_, fm.height());
            hexCharWidth_ = std::max(hexCharWidth_, advance);
        }
        maxCharWidth_ = std::max(maxCharWidth_, advance);
    }
}
