/*
 * Converts between the LogFont the settings keep and the QFont a painter draws with. Make turns a
 * LogFont, divided by the scale factors, into pixel size, weight, italic and stretch; Describe
 * turns a chosen QFont back into a LogFont, keeping the fields it does not set from the previous
 * description.
 */
#include "print/CPrintFont.h"

#include "uikit/CFontFace.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace {

// Divides a stored size by the scale and truncates toward zero, so -16 at scale 2 gives -8; a
// zero, negative or NaN scale leaves the value unchanged.
int64_t Scaled(int32_t value, double scale) {
    if (!(scale > 0)) {
        return value;
    }
    const double scaled = static_cast<double>(value) / scale;
    // Results of a billion or more in size saturate at plus or minus a billion, so the later
    // height * 7 / 8 and width * 100 stay far inside int64_t.
    if (!(std::fabs(scaled) < 1.0e9)) {
        return scaled < 0 ? -1000000000 : 1000000000;
    }
    return static_cast<int64_t>(scaled);
}

} // namespace

QFont CPrintFont::Make(const LogFont& d, double scaleX, double scaleY) {
    QFont font = CFontFace::Resolve(d.faceName);
    // A negative height is the character height; a positive one the cell height, of which the character
    // takes about seven eighths.
    const int64_t height = Scaled(d.height == 0 ? -16 : d.height, scaleY);
    // Examples: a stored height of 24 at scale 1 gives 21 pixels, and -16 gives 16; an unset
    // height of 0 is taken as -16 before scaling.
    const int64_t pixels = height < 0 ? -height : height * 7 / 8;
    font.setPixelSize(static_cast<int>(std::clamp<int64_t>(pixels, 1, kLargestPixelSize)));
    // Weights above zero are clamped to 1..1000, the range of QFont weights; zero or negative
    // means the normal weight.
    font.setWeight(d.weight > 0 ? static_cast<QFont::Weight>(std::clamp(d.weight, 1, 1000)) : QFont::Normal);
    font.setItalic(d.italic != 0);
    const int64_t width = Scaled(d.width, scaleX);
    if (width > 0) {
        // The average character width follows the stored width through the font's stretch.
        const int average = QFontMetrics(font).averageCharWidth();
        if (average > 0) {
            // The stretch is a percentage of the font's own width: a width of 10 over an average
            // of 8 pixels gives 125, clamped to 1..4000.
            font.setStretch(static_cast<int>(std::clamp<int64_t>(width * 100 / average, 1, 4000)));
        }
    }
    return font;
}

LogFont CPrintFont::Describe(const QFont& font, const LogFont& previous, double screenDpiY) {
    LogFont d = previous;
    d.faceName = LogFont::FitFaceName(font.family().toStdString());
    if (font.pixelSize() > 0) {
        d.height = -font.pixelSize();
    } else {
        const double dpi = screenDpiY > 0 ? screenDpiY : 96;
        // Without a pixel size the point size is converted at the screen's vertical resolution, or
        // 96 when none is given: 9 points at 96 dpi give 12 pixels, stored as -12 and never above
        // -1.
        d.height = -std::max(1, static_cast<int>(std::lround(font.pointSizeF() * dpi / 72)));
    }
    // A width of 0 makes Make skip the stretch, so the chosen font comes back at its natural
    // width.
    d.width = 0;
    d.weight = font.weight();
    d.italic = font.italic() ? 1 : 0;
    return d;
}
