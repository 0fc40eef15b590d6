#pragma once

#include <QFont>

#include <string>

// The face of a stored font description on this machine: the stored face when it is installed, otherwise the
// first installed fixed-pitch face with Japanese glyphs (or the system's fixed font), marked monospace.
class CFontFace {
public:
    static QFont Resolve(const std::string& faceName);
};
