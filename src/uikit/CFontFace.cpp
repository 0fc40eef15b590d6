#include "uikit/CFontFace.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cstdint>

namespace {

// Faces tried, in order, when the stored face is not installed: fixed pitch with Japanese glyphs first.
const char* const kFallbackFaces[] = {"Noto Sans Mono CJK JP",
                                      "Noto Sans Mono CJK JP Regular",
                                      "Source Han Mono",
                                      "VL Gothic",
                                      "IPAGothic",
                                      "TakaoGothic",
                                      "DejaVu Sans Mono",
                                      "Liberation Mono"};

} // namespace

QFont CFontFace::Resolve(const std::string& faceName) {
    QFont font;
    const QStringList families = QFontDatabase::families();
    const QString face = QString::fromStdString(faceName);
    if (!face.isEmpty() && families.contains(face, Qt::CaseInsensitive)) {
        font.setFamily(face);
        return font;
    }
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char* candidate : kFallbackFaces) {
        if (families.contains(QString::fromUtf8(candidate), Qt::CaseInsensitive)) {
            font.setFamily(QString::fromUtf8(candidate));
            break;
        }
    }
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont CFontFace::Display(const LogFont& d) {
    QFont font = Resolve(d.faceName);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    const int64_t height = d.height == 0 ? -16 : d.height;
    // A negative height is the character height; a positive one the cell height, of which the character
    // takes about seven eighths. A hand-edited extreme is held to sizes a screen can show.
    const int64_t kLargestPixelSize = 512;
    const int64_t pixels = height < 0 ? -height : height * 7 / 8;
    font.setPixelSize(static_cast<int>(std::clamp<int64_t>(pixels, 1, kLargestPixelSize)));
    font.setWeight(d.weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(d.italic != 0);
    return font;
}
