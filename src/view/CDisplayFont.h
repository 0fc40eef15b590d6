#pragma once

#include "settings/LogFont.h"

#include <QFont>

// The font the data is drawn in and the metrics the layout uses: the height of a character, the widest hex
// digit and the widest of the digits and capital letters.
class CDisplayFont {
public:
    void Set(const LogFont& description);
    const QFont& Font() const { return font_; }
    int CharHeight() const { return charHeight_; }
    int HexCharWidth() const { return hexCharWidth_; }
    int MaxCharWidth() const { return maxCharWidth_; }

private:
    QFont font_;
    int charHeight_ = 0;
    int hexCharWidth_ = 0;
    int maxCharWidth_ = 0;
};
