/*
 * Chooses the QFont for a stored face name. The name is matched against the installed families
 * ignoring case. When it is empty or not installed, the system fixed font is taken and given the
 * first installed family from the fallback list; if none of those is installed, it keeps its own
 * family.
 */
#include "view/CFontFace.h"

#include <QFontDatabase>
#include <QStringList>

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
    // Fixed pitch and the monospace hint are set only on this path; a found stored face is
    // returned without them.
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
