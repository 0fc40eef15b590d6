#pragma once

#include "settings/LogFont.h"

#include <QFont>

#include <string>

// The face of a stored font description on this machine: the stored face when it is installed, otherwise the
// first installed fixed-pitch face with Japanese glyphs (or the system's fixed font), marked monospace.
class CFontFace {
public:
    static QFont Resolve(const std::string& faceName);
    // The display font of a stored description: its face resolved as above, fixed pitch, at the stored
    // height (held to sizes a screen can show), weight and slant.
    static QFont Display(const LogFont& description);
};
