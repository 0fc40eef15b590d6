/*
 * Paints the data view into a QImage: the header row, the address column, the data cells, an
 * optional text column and, when split, a bar between two panes. PaintAll draws everything,
 * PaintRows repaints the rows that touch a byte range, and PaintChanges repaints only the cells
 * whose bytes differ from a previous snapshot. Each of the three calls PrepareMetrics first,
 * because baselineOffset and gridMatchesFont feed every row painter. A cell's colours are chosen
 * in layers (strong data, marks, dialog cursor, differences, change blend, selection), and a later
 * layer overrides an earlier one. Text is decoded through CodePage932, with caches for single
 * bytes and for byte pairs.
 */
#include "view/CDataPainter.h"

#include "data/AddressFormat.h"
#include "data/IDataSource.h"
#include "platform/CodePage932.h"
#include "view/CChangeHighlight.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <limits>
#include <string>

namespace {

// Tells whether the sorted list holds any value in [first, end). If first is above the largest
// Offset, every stored value is below first, so none can be in range. Example: {5, 9} with [6, 8)
// finds 9 by lower_bound, and 9 < 8 fails.
template <typename Offset> bool AnyInRange(const std::vector<Offset>* sorted, uint64_t first, uint64_t end) {
    if (!sorted || sorted->empty() || first > std::numeric_limits<Offset>::max()) {
        return false;
    }
    auto it = std::lower_bound(sorted->begin(), sorted->end(), static_cast<Offset>(first));
    return it != sorted->end() && *it < end;
}

// A unit counts as selected only when it lies wholly inside [lo, hi), with hi exclusive. An empty
// selection, where anchor equals end, selects nothing.
bool InsideSelection(const PaneSelection& s, uint64_t first, uint64_t end) {
    uint64_t lo = std::min(s.selAnchor, s.selEnd);
    uint64_t hi = std::max(s.selAnchor, s.selEnd);
    return lo != hi && first >= lo && end <= hi;
}

// The address column has the left margin on both sides of the address text.
int AddressEnd(const CViewGeometry& g) {
    return 2 * g.leftMargin + g.AddressColumnWidth();
}

QString HexDigit(int value) {
    // Only the low four bits are used, so 17 shows as '1'.
    return QString(QChar("0123456789ABCDEF"[value & 0xF]));
}

// The bit numbers of a unit from the most significant bit down, each modulo 10, in groups of four:
// "7654 3210" for one byte.
std::string BitHeader(int unitSize) {
    // The unit size is clamped to 1 to 16 bytes. Example: 2 bytes give "5432 1098 7654 3210".
    const int bytes = std::max(1, std::min(unitSize, 16));
    std::string text;
    for (int bit = bytes * 8 - 1; bit >= 0; --bit) {
        text += static_cast<char>('0' + bit % 10);
        if (bit % 4 == 0 && bit > 0) {
            text += ' ';
        }
    }
    return text;
}

// Draws text one character cell at a time so that every character sits on the grid of the layout.
void DrawGridText(QPainter& p, const QFontMetrics& fm, int x, int y, int cellWidth, int rowHeight,
                  const QString& text) {
    // The baseline centres the font's height within the row.
    const int baseline = y + (rowHeight - fm.height()) / 2 + fm.ascent();
    // Fast path: one drawText call when the '0' advance equals the cell width and all characters
    // are below 0x80. Otherwise each character is drawn at its own cell.
    bool simple = fm.horizontalAdvance(QLatin1Char('0')) == cellWidth;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            simple = false;
            break;
        }
    }
    if (simple) {
        p.drawText(x, baseline, text);
        return;
    }
    for (int i = 0; i < text.size(); ++i) {
        p.drawText(x + i * cellWidth, baseline, text.mid(i, 1));
    }
}

} // namespace

CDataPainter::~CDataPainter() {
    // The painter owns metrics; PrepareMetrics replaces it with new and delete.
    delete metrics;
}

void CDataPainter::PrepareMetrics(const PaintInputs& in) {
    // The QFontMetrics is rebuilt only when the font changes. The baseline and the grid match are
    // worked out on every call, because the row height and hexCharWidth come from the inputs.
    if (!metrics || metricsFont != in.font) {
        delete metrics;
        metricsFont = in.font;
        metrics = new QFontMetrics(in.font);
    }
    baselineOffset = (in.geometry.RowHeight() - metrics->height()) / 2 + metrics->ascent();
    gridMatchesFont = metrics->horizontalAdvance(QLatin1Char('0')) == in.geometry.hexCharWidth;
}

// Gives how many bytes a strong-data occurrence can reach beyond a given byte. Its conditions
// match StrongColor's, so it is zero whenever StrongColor finds nothing.
int CDataPainter::StrongReach(const PaintInputs& in) {
    if (!in.strongData || in.layout.SizeIndex() != kSize1Byte || in.layout.TypeIndex() != kTypeHex) {
        return 0;
    }
    return std::max(0, in.strongData->LongestSize() - 1);
}

// Only offsets inside the pane's fetched bytes are looked up. The window also carries the edge
// bytes the view holds before and after them, and the offset is passed relative to the window's
// start.
ColorValueHit CDataPainter::StrongColor(const PaintInputs& in, const PaneView& view, uint64_t offset) {
    if (!in.strongData || in.strongData->empty() || in.layout.SizeIndex() != kSize1Byte ||
        in.layout.TypeIndex() != kTypeHex || offset < view.firstOffset ||
        offset - view.firstOffset >= view.count) {
        return ColorValueHit();
    }
    ColorValueWindow window;
    window.bytes = view.bytes.data();
    window.count = view.count;
    window.before = view.edgeBefore.data();
    window.beforeCount = view.edgeBeforeCount;
    window.after = view.edgeAfter.data();
    window.afterCount = view.edgeAfterCount;
    return in.strongData->ColorOf(window, offset - view.firstOffset, in.bkColor[kData]);
}

// A plain unit is one PaintCell would draw in the plain data colours: these checks follow
// PaintCell's colour layers. PaintRow can therefore batch such units without changing what is
// shown.
bool CDataPainter::IsPlainUnit(const PaintInputs& in, const PaneView& view, uint64_t first,
                               uint64_t end) const {
    if (Unreadable(view, first, end) || AnyInRange(in.marks, first, end) ||
        AnyInRange(in.sortedDiffs, first, end)) {
        return false;
    }
    if (StrongColor(in, view, first).found || ChangeStrength(in, first, end) > 0.0) {
        return false;
    }
    // The all-ones value means no dialog cursor mark, and this check is then skipped.
    if (in.dialogCursorMark != 0xFFFFFFFF && in.dialogCursorMark >= first && in.dialogCursorMark < end) {
        return false;
    }
    const PaneSelection& s = view.selection;
    const uint64_t lo = std::min(s.selAnchor, s.selEnd);
    const uint64_t hi = std::max(s.selAnchor, s.selEnd);
    // The unit is plain when there is no selection or when it is not wholly inside the selection.
    return lo == hi || !(first >= lo && end <= hi);
}

// Cells in the plain data colours are drawn as one string: the row's background is already the data colour,
// and with a font whose digits are one grid cell wide the text falls on the grid by itself.
void CDataPainter::PaintPlainRun(QPainter& p, const PaintInputs& in, const PaneView& view,
                                 const RowInfo& info, int firstUnit, int endUnit, int y) {
    // Units are joined with one space, which matches the one-cell gap after each cell.
    QString run;
    std::string text;
    for (int unit = firstUnit; unit < endUnit; ++unit) {
        const uint64_t first = info.start + static_cast<uint64_t>(unit) * info.unitSize;
        FormatUnit(view.bytes.data() + (first - view.firstOffset), in.layout.SizeIndex(),
                   in.layout.TypeIndex(), static_cast<size_t>(info.unitSize),
                   SymbolClassForSize(info.unitSize), info.FormatOf(in.format), text);
        if (unit > firstUnit) {
            run += QLatin1Char(' ');
        }
        run += QString::fromLatin1(text.data(), static_cast<int>(text.size()));
    }
    p.setPen(Color(in.textColor[kData]));
    // Drawn from the first unit's x. The remaining digits land on the grid because batching is
    // only chosen when the digit advance equals hexCharWidth.
    p.drawText(in.geometry.CellX(firstUnit, info.cellChars), y + baselineOffset, run);
}

// The symbol name of a SYMBOL row in the data colours, one wide character cell per byte of the name (a
// double-byte character covers two), clipped to the name column.
void CDataPainter::PaintName(QPainter& p, const PaintInputs& in, const RowInfo& info, int y) {
    const CViewGeometry& g = in.geometry;
    const int x = g.DataStartX();
    p.save();
    // The clip keeps the name inside its nameChars cells, however long the string is.
    p.setClipRect(QRect(x, y, info.nameChars * g.maxCharWidth, g.RowHeight()), Qt::IntersectClip);
    p.setPen(Color(in.textColor[kData]));
    const int baseline = y + baselineOffset;
    const std::string& name = info.name;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const int cellX = x + static_cast<int>(i) * g.maxCharWidth;
        // A lead byte that is the name's last byte has no trail and is drawn as a single byte.
        if (CodePage932::IsLeadByte(c) && i + 1 < name.size()) {
            p.drawText(cellX, baseline, PairText(c, static_cast<unsigned char>(name[i + 1])));
            i += 2;
            continue;
        }
        // Bytes below 0x20 leave their cell empty, but still advance the position.
        if (c >= 0x20) {
            p.drawText(cellX, baseline, SingleByteText(c));
        }
        ++i;
    }
    p.restore();
}

QColor CDataPainter::Color(uint32_t bgr) {
    // Colours are stored with red in the low byte and blue in bits 16 to 23, so 0x0000FF is pure
    // red.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QColor CDataPainter::Inverted(uint32_t bgr) {
    // Each channel is inverted and the top byte is dropped; 0xFFFFFF becomes black.
    return Color(~bgr & 0xFFFFFF);
}

void CDataPainter::PaintAll(QImage& image, const PaintInputs& in, const PaneView panes[2]) {
    PrepareMetrics(in);
    QPainter p(&image);
    p.setFont(in.font);
    // The backgrounds cover the whole image first, so nothing from an earlier paint is left. The
    // header is drawn last, over its own row.
    PaintBackgrounds(p, in);
    PaintPane(p, in, 0, panes[0]);
    if (in.geometry.IsSplit()) {
        PaintSplitBar(p, in);
        PaintPane(p, in, 1, panes[1]);
    }
    PaintHeader(p, in, panes);
}

void CDataPainter::PaintBackgrounds(QPainter& p, const PaintInputs& in) {
    const CViewGeometry& g = in.geometry;
    const int r = g.RowHeight();
    // The header row spans the full width; below it, the address column and the data area split
    // the width at AddressEnd.
    p.fillRect(0, 0, g.width, r, Color(in.bkColor[kHeader]));
    p.fillRect(0, r, AddressEnd(g), g.height - r, Color(in.bkColor[kAddress]));
    p.fillRect(AddressEnd(g), r, g.width - AddressEnd(g), g.height - r, Color(in.bkColor[kData]));
}

void CDataPainter::PaintSplitBar(QPainter& p, const PaintInputs& in) {
    const CViewGeometry& g = in.geometry;
    const QRect bar(0, g.splitY, g.width, CViewGeometry::kSplitBarHeight);
    // A raised bevel: highlight along the top and left, shadow along the bottom and right.
    p.fillRect(bar, in.buttonFace);
    p.setPen(in.buttonHighlight);
    p.drawLine(bar.topLeft(), bar.topRight());
    p.drawLine(bar.topLeft(), bar.bottomLeft());
    p.setPen(in.buttonShadow);
    p.drawLine(bar.bottomLeft(), bar.bottomRight());
    p.drawLine(bar.topRight(), bar.bottomRight());
}

void CDataPainter::PaintPane(QPainter& p, const PaintInputs& in, int pane, const PaneView& view) {
    const CViewGeometry::Rect area = in.geometry.PaneRect(pane);
    p.save();
    p.setClipRect(QRect(area.x, area.y, area.w, area.h));
    // Both are looked up once per pane: in SYMBOL display each costs a search of the symbol table.
    const uint64_t totalRows = in.layout.TotalRows(in.dataSize);
    const uint64_t cursorRow =
        pane == in.currentPane ? in.layout.RowIndexOf(view.selection.cursor) : UINT64_MAX;
    for (int row = 0; row < view.rows; ++row) {
        const uint64_t rowIndex = view.topRow + static_cast<uint64_t>(row);
        // Rows past the data's end are not painted and keep the data background from
        // PaintBackgrounds.
        if (rowIndex >= totalRows) {
            break;
        }
        PaintRow(p, in, pane, view, row, rowIndex == cursorRow);
    }
    p.restore();
}

void CDataPainter::PaintAddress(QPainter& p, const PaintInputs& in, int y, uint64_t address, bool inverted) {
    const CViewGeometry& g = in.geometry;
    const QString text =
        QString::fromStdString(FormatAddress(address, g.addressDigits, in.decimalAddress, true));
    const uint32_t bk = in.bkColor[kAddress];
    const uint32_t fg = in.textColor[kAddress];
    // On the cursor's row, both the address background and the address text are inverted.
    p.fillRect(0, y, AddressEnd(g), g.RowHeight(), inverted ? Inverted(bk) : Color(bk));
    p.setPen(inverted ? Inverted(fg) : Color(fg));
    DrawGridText(p, *metrics, g.leftMargin, y, g.hexCharWidth, g.RowHeight(), text);
}

void CDataPainter::PaintRow(QPainter& p, const PaintInputs& in, int pane, const PaneView& view, int row,
                            bool cursorHere) {
    const CViewGeometry& g = in.geometry;
    const uint64_t rowIndex = view.topRow + static_cast<uint64_t>(row);
    const RowInfo info = in.layout.Row(rowIndex);
    const int y = g.RowY(pane, row);
    // When an address map is present, the displayed address comes from it rather than from the raw
    // offset.
    PaintAddress(p, in, y, in.addresses != nullptr ? in.addresses->AddressOf(info.start) : info.start,
                 cursorHere);

    p.save();
    // The clip keeps the name, the cells and the text column out of the address column.
    p.setClipRect(QRect(AddressEnd(g), y, g.width - AddressEnd(g), g.RowHeight()), Qt::IntersectClip);
    p.fillRect(AddressEnd(g), y, g.width - AddressEnd(g), g.RowHeight(), Color(in.bkColor[kData]));
    if (!info.name.empty()) {
        PaintName(p, in, info, y);
    }
    // Batching needs digits that are one grid cell wide, and does not apply to TEXT cells, which
    // carry double-byte characters.
    const bool batch = gridMatchesFont && in.layout.TypeIndex() != kTypeText;
    int runStart = -1;
    int unit = 0;
    // Consecutive plain units only record where their run starts. A non-plain unit flushes the
    // pending run and is then painted alone. Example: units 0 to 3 plain, 4 selected, 5 to 7 plain
    // give run [0, 4), cell 4, and then run [5, 8) flushed after the loop.
    for (; unit < info.unitsPerRow; ++unit) {
        const uint64_t first = info.start + static_cast<uint64_t>(unit) * info.unitSize;
        // A unit not wholly inside the fetched bytes ends the row, and the cells after it keep the
        // data background.
        if (first < view.firstOffset || first - view.firstOffset + info.unitSize > view.count) {
            break;
        }
        if (batch && IsPlainUnit(in, view, first, first + info.unitSize)) {
            if (runStart < 0) {
                runStart = unit;
            }
            continue;
        }
        if (runStart >= 0) {
            PaintPlainRun(p, in, view, info, runStart, unit, y);
            runStart = -1;
        }
        PaintCell(p, in, pane, view, info, unit, y);
    }
    // unit is where the loop stopped, so the trailing run ends after the last unit drawn.
    if (runStart >= 0) {
        PaintPlainRun(p, in, view, info, runStart, unit, y);
    }
    if (in.layout.HasTextColumn()) {
        PaintTextColumn(p, in, pane, view, info, y);
    }
    p.restore();
}

// Runs of printable single-byte characters in the plain data colours are drawn as one string when the font's
// advance matches the grid; everything else cell by cell.
void CDataPainter::PaintTextColumn(QPainter& p, const PaintInputs& in, int pane, const PaneView& view,
                                   const RowInfo& info, int y) {
    // Only the single-byte character set is batched, and only when 'W' is exactly one text cell
    // wide.
    const bool batch =
        in.format.charSet == 0 && metrics->horizontalAdvance(QLatin1Char('W')) == in.geometry.maxCharWidth;
    // previousText holds the colour of the cell just before, which PaintTextCell uses to decide
    // whether a wide character may spill into it.
    uint32_t previousText = in.textColor[kData];
    bool nextIsTrail = false;
    int runStart = -1;
    QString run;
    auto flush = [&]() {
        if (runStart >= 0) {
            p.setPen(Color(in.textColor[kData]));
            p.drawText(in.geometry.TextCellX(runStart), y + baselineOffset, run);
            runStart = -1;
            run.clear();
        }
    };
    // A text row always covers 16 bytes.
    for (int i = 0; i < 16; ++i) {
        const uint64_t offset = info.start + static_cast<uint64_t>(i);
        if (offset < view.firstOffset || offset - view.firstOffset >= view.count) {
            break;
        }
        const unsigned char byte = view.bytes[static_cast<size_t>(offset - view.firstOffset)];
        // A trail byte never starts a new pair, so a run of lead bytes pairs off two by two. A
        // lead byte at index 15, or at the end of the fetched bytes, stays single.
        const bool trail = nextIsTrail;
        nextIsTrail =
            !trail && CodePage932::IsLeadByte(byte) && i < 15 && offset - view.firstOffset + 1 < view.count;
        uint32_t bk = 0;
        const uint32_t fg = TextCellTextColor(in, pane, view, offset, bk);
        const bool plain = fg == in.textColor[kData] && bk == in.bkColor[kData];
        // Only printable ASCII that is plain-coloured and not a trail byte joins the run.
        if (batch && plain && !trail && byte >= 0x20 && byte < 0x7F) {
            if (runStart < 0) {
                runStart = i;
            }
            run += QLatin1Char(static_cast<char>(byte));
            previousText = fg;
            continue;
        }
        flush();
        PaintTextCell(p, in, pane, view, info, i, y, previousText);
        previousText = fg;
    }
    flush();
}

QColor CDataPainter::ChangeColor() {
    // Amber: apart from the selection, mark and difference colours of the default scheme.
    return QColor(255, 196, 64);
}

// Gives the strongest change among the unit's bytes, keyed by displayed address when an address
// map is present.
double CDataPainter::ChangeStrength(const PaintInputs& in, uint64_t first, uint64_t end) {
    if (in.changes == nullptr || in.changes->Empty()) {
        return 0.0;
    }
    double strength = 0.0;
    for (uint64_t offset = first; offset < end; ++offset) {
        const uint64_t key = in.addresses != nullptr ? in.addresses->AddressOf(offset) : offset;
        strength = std::max(strength, in.changes->Strength(key));
    }
    return strength;
}

// A linear mix toward the change colour, with strength clamped to 0 to 1 and rounded. Example:
// black at 0.5 gives (128, 98, 32).
QColor CDataPainter::ChangeBlend(const QColor& background, double strength) {
    const QColor change = ChangeColor();
    auto mix = [strength](int from, int to) {
        return static_cast<int>(from + (to - from) * std::min(1.0, std::max(0.0, strength)) + 0.5);
    };
    return QColor(mix(background.red(), change.red()), mix(background.green(), change.green()),
                  mix(background.blue(), change.blue()));
}

// A nonzero entry marks a byte that cannot be read. Offsets past the vector, or before
// firstOffset, count as readable.
bool CDataPainter::Unreadable(const PaneView& view, uint64_t first, uint64_t end) {
    if (view.unreadable.empty() || first < view.firstOffset) {
        return false;
    }
    for (uint64_t at = first - view.firstOffset; at < end - view.firstOffset && at < view.unreadable.size();
         ++at) {
        if (view.unreadable[static_cast<size_t>(at)] != 0) {
            return true;
        }
    }
    return false;
}

void CDataPainter::PaintCell(QPainter& p, const PaintInputs& in, int pane, const PaneView& view,
                             const RowInfo& info, int unit, int y) {
    (void)pane;
    const CViewGeometry& g = in.geometry;
    const uint64_t first = info.start + static_cast<uint64_t>(unit) * info.unitSize;
    const uint64_t end = first + info.unitSize;
    QColor bk = Color(in.bkColor[kData]);
    QColor fg = Color(in.textColor[kData]);
    // colourGap tells whether the one-cell gap after the cell takes the cell's background and so
    // joins it to the next cell. If not, the gap shows the data background.
    bool colourGap = true;
    const ColorValueHit strong = StrongColor(in, view, first);
    if (strong.found) {
        bk = Color(strong.bkColor);
        fg = Color(strong.textColor);
        // The last byte of an occurrence ends its band.
        colourGap = !strong.lastByte;
    }
    // The layers run in this order, and each later one overrides the colours set before it.
    if (AnyInRange(in.marks, first, end)) {
        bk = Color(in.bkColor[kMark]);
        fg = Color(in.textColor[kMark]);
        colourGap = false;
    }
    if (in.dialogCursorMark != 0xFFFFFFFF && in.dialogCursorMark >= first && in.dialogCursorMark < end) {
        bk = Inverted(in.bkColor[kData]);
        fg = Inverted(in.textColor[kData]);
        colourGap = false;
    }
    if (AnyInRange(in.sortedDiffs, first, end)) {
        bk = Color(in.bkColor[kDifferent]);
        fg = Color(in.textColor[kDifferent]);
        colourGap = false;
    }
    const double change = ChangeStrength(in, first, end);
    if (change > 0.0) {
        bk = ChangeBlend(bk, change);
        colourGap = false;
    }
    if (InsideSelection(view.selection, first, end)) {
        bk = Color(in.bkColor[kSelect]);
        fg = Color(in.textColor[kSelect]);
        // Selected cells join up through their gaps, except for the last unit of the row.
        colourGap = unit != info.unitsPerRow - 1;
    }
    const int x = g.CellX(unit, info.cellChars);
    const int cellWidth = info.cellChars * g.hexCharWidth;
    p.fillRect(x, y, cellWidth, g.RowHeight(), bk);
    // The gap is one hexCharWidth wide, right after the cell.
    p.fillRect(x + cellWidth, y, g.hexCharWidth, g.RowHeight(), colourGap ? bk : Color(in.bkColor[kData]));

    std::string text;
    FormatUnit(view.bytes.data() + (first - view.firstOffset), in.layout.SizeIndex(), in.layout.TypeIndex(),
               static_cast<size_t>(info.unitSize), SymbolClassForSize(info.unitSize),
               info.FormatOf(in.format), text);
    if (Unreadable(view, first, end)) {
        // Bytes that cannot be read have no value to show.
        text.assign(static_cast<size_t>(info.cellChars), '?');
    }
    QString shown;
    if (in.layout.TypeIndex() == kTypeText) {
        // TEXT cells carry the data's own characters; a double-byte character takes two cells.
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (in.format.charSet == 0 && CodePage932::IsLeadByte(c) && i + 1 < text.size()) {
                shown += PairText(c, static_cast<unsigned char>(text[i + 1]));
                // The zero-width space stands for the pair's second cell: the drawing loop skips
                // it but still moves x on by one cell.
                shown += QChar(0x200B);
                ++i;
            } else {
                // Control bytes show as a blank.
                shown += c < 0x20 ? QString(QChar(' ')) : SingleByteText(c);
            }
        }
        p.setPen(fg);
        const int baseline = y + baselineOffset;
        int cx = x;
        for (QChar c : shown) {
            if (c.unicode() == 0x200B) {
                cx += g.hexCharWidth;
                continue;
            }
            p.drawText(cx, baseline, QString(c));
            cx += g.hexCharWidth;
        }
        return;
    }
    shown = QString::fromLatin1(text.data(), static_cast<int>(text.size()));
    p.setPen(fg);
    DrawGridText(p, *metrics, x, y, g.hexCharWidth, g.RowHeight(), shown);
}

// Layers a text-column byte's colours: strong data, marks, change blend, cursor inversion in the
// current pane, then selection, which wins. Returns the text colour and writes the background to
// the out parameter.
uint32_t CDataPainter::TextCellTextColor(const PaintInputs& in, int pane, const PaneView& view,
                                         uint64_t offset, uint32_t& background) {
    uint32_t fg = in.textColor[kData];
    background = in.bkColor[kData];
    const ColorValueHit strong = StrongColor(in, view, offset);
    if (strong.found) {
        fg = strong.textColor;
        background = strong.bkColor;
    }
    if (AnyInRange(in.marks, offset, offset + 1)) {
        fg = in.textColor[kMark];
        background = in.bkColor[kMark];
    }
    const double change = ChangeStrength(in, offset, offset + 1);
    if (change > 0.0) {
        const QColor blended = ChangeBlend(Color(background), change);
        // Packs the blend back into the same low-byte-red format.
        background = static_cast<uint32_t>(blended.red() | (blended.green() << 8) | (blended.blue() << 16));
    }
    if (pane == in.currentPane && view.selection.cursor == offset) {
        fg = ~in.textColor[kData] & 0xFFFFFF;
        background = ~in.bkColor[kData] & 0xFFFFFF;
    }
    if (InsideSelection(view.selection, offset, offset + 1)) {
        fg = in.textColor[kSelect];
        background = in.bkColor[kSelect];
    }
    return fg;
}

// The table is built on first use. Bytes from 0x80 up are decoded alone through CodePage932, and
// anything that is not one valid character shows as a middle dot.
QString CDataPainter::SingleByteText(unsigned char byte) {
    if (!singleCacheReady) {
        for (int b = 0; b < 256; ++b) {
            if (b < 0x20 || b == 0x7F) {
                // Control bytes have no glyph of their own; a middle dot keeps the column readable.
                singleCache[b] = QString(QChar(0x00B7));
            } else if (b < 0x80) {
                singleCache[b] = QString(QChar(b));
            } else {
                std::u16string u = CodePage932::ToUtf16(std::string(1, static_cast<char>(b)));
                singleCache[b] =
                    u.size() == 1 && u[0] != 0xFFFD ? QString(QChar(u[0])) : QString(QChar(0x00B7));
            }
        }
        singleCacheReady = true;
    }
    return singleCache[byte];
}

QString CDataPainter::PairText(unsigned char lead, unsigned char trail) {
    // The pair cache is keyed by lead * 256 + trail. A pair that decodes to the replacement
    // character, or to more or fewer than one unit, shows as a middle dot.
    const int key = (lead << 8) | trail;
    auto it = pairCache.constFind(key);
    if (it != pairCache.constEnd()) {
        return *it;
    }
    std::string bytes;
    bytes += static_cast<char>(lead);
    bytes += static_cast<char>(trail);
    std::u16string u = CodePage932::ToUtf16(bytes);
    QString text = QString::fromStdU16String(u);
    if (text.size() != 1 || text[0].unicode() == 0xFFFD) {
        text = QString(QChar(0x00B7));
    }
    pairCache.insert(key, text);
    return text;
}

// Returns the text for one cell. startsLeft means the glyph begins in the previous cell, so this
// cell shows its right half. spansTwo means the glyph covers two cells.
QString CDataPainter::TextCellCharacters(const PaintInputs& in, const PaneView& view, const RowInfo& info,
                                         int index, bool& startsLeft, bool& spansTwo) {
    startsLeft = false;
    spansTwo = false;
    const uint64_t offset = info.start + static_cast<uint64_t>(index);
    const uint64_t at = offset - view.firstOffset;
    auto byteAt = [&](uint64_t i) { return view.bytes[static_cast<size_t>(i)]; };
    const bool hasNext = index < 15 && at + 1 < view.count;
    // For charSet 1, bytes are read as little-endian UTF-16 units aligned to even indexes.
    // Example: 41 00 gives 'A' in the first cell and a space in the second, if 'A' is one byte in
    // the code page.
    if (in.format.charSet == 1) {
        const bool second = index % 2 == 1;
        const uint64_t pairStart = second ? at - 1 : at;
        const bool complete = second || hasNext;
        if (!complete) {
            return SingleByteText(byteAt(at));
        }
        char16_t unit = static_cast<char16_t>(byteAt(pairStart) | (byteAt(pairStart + 1) << 8));
        std::string narrow = CodePage932::FromUtf16(std::u16string(1, unit));
        QString ch = QString(QChar(unit));
        if (narrow.size() == 1) {
            // A character that is one byte in the code page takes the first cell; the second shows a space.
            return second ? QString(" ") : ch;
        }
        startsLeft = second;
        spansTwo = true;
        return ch;
    }
    // Shift-JIS: a lead byte pairs with the next byte of the same row; the trail cell repeats the pair.
    if (index > 0 && at >= 1) {
        // Find whether this byte is the trail of a pair by walking from the row start.
        int i = 0;
        // Walks from the row start, with each lead byte skipping its trail, to find whether index
        // is the trail of a pair.
        while (i < index) {
            const uint64_t pos = info.start + static_cast<uint64_t>(i) - view.firstOffset;
            const bool lead = CodePage932::IsLeadByte(byteAt(pos)) && i < 15 && pos + 1 < view.count;
            if (lead && i + 1 == index) {
                startsLeft = true;
                spansTwo = true;
                return PairText(byteAt(pos), byteAt(pos + 1));
            }
            i += lead ? 2 : 1;
        }
    }
    // A lead byte with a following byte in the row begins a pair drawn from this cell.
    if (CodePage932::IsLeadByte(byteAt(at)) && hasNext) {
        spansTwo = true;
        return PairText(byteAt(at), byteAt(at + 1));
    }
    return SingleByteText(byteAt(at));
}

void CDataPainter::PaintTextCell(QPainter& p, const PaintInputs& in, int pane, const PaneView& view,
                                 const RowInfo& info, int index, int y, uint32_t previousText) {
    const CViewGeometry& g = in.geometry;
    const uint64_t offset = info.start + static_cast<uint64_t>(index);
    uint32_t bk = 0;
    const uint32_t fg = TextCellTextColor(in, pane, view, offset, bk);
    // Each text cell is one maxCharWidth wide.
    const QRect cell(g.TextCellX(index), y, g.maxCharWidth, g.RowHeight());
    p.fillRect(cell, Color(bk));
    bool startsLeft = false;
    bool spansTwo = false;
    const QString text = TextCellCharacters(in, view, info, index, startsLeft, spansTwo);
    p.save();
    // A wide character may paint over its neighbour only when both share the plain data colour.
    if (!(fg == in.textColor[kData] && previousText == in.textColor[kData]) || startsLeft) {
        // A cell that starts left is always clipped, so only its half of the glyph shows.
        p.setClipRect(cell, Qt::IntersectClip);
    }
    p.setPen(Color(fg));
    const int baseline = y + baselineOffset;
    // For startsLeft, the glyph is drawn one cell to the left so its right half falls in this
    // cell.
    const int x = startsLeft ? cell.x() - g.maxCharWidth : cell.x();
    p.drawText(x, baseline, text);
    p.restore();
}

void CDataPainter::PaintHeader(QPainter& p, const PaintInputs& in, const PaneView panes[2]) {
    const CViewGeometry& g = in.geometry;
    const int r = g.RowHeight();
    p.save();
    // While scrolled horizontally, the labels are clipped away from the address column's part of
    // the header.
    p.setClipRect(QRect(g.hScroll > 0 ? AddressEnd(g) : 0, 0, g.width, r));
    const QFontMetrics& fm = *metrics;
    const uint32_t bk = in.bkColor[kHeader];
    const uint32_t fg = in.textColor[kHeader];
    // The labels follow the cursor's row: in SYMBOL display the rows differ, and the cursor's row is the one
    // whose label is highlighted.
    const PaneView& current = panes[in.currentPane == 1 ? 1 : 0];
    const RowInfo cursorRow = in.layout.RowOf(current.selection.cursor);
    // Outside SYMBOL display every row has row 0's shape.
    const RowInfo shape = in.layout.IsSymbol() ? cursorRow : in.layout.Row(0);
    if (in.layout.IsBit()) {
        p.setPen(Color(fg));
        const QString bits = QString::fromLatin1(BitHeader(shape.unitSize).c_str());
        // In bit display, each unit gets the full bit-number header.
        for (int unit = 0; unit < shape.unitsPerRow; ++unit) {
            DrawGridText(p, fm, g.CellX(unit, shape.cellChars), 0, g.hexCharWidth, r, bits);
        }
        p.restore();
        return;
    }
    const uint64_t cursor = current.selection.cursor;
    // The cursor's unit index within its row, or -1 if the cursor lies before the row's start; the
    // value is capped to fit an int.
    const int cursorUnit =
        cursor >= cursorRow.start
            ? static_cast<int>(std::min<uint64_t>((cursor - cursorRow.start) / cursorRow.unitSize, INT32_MAX))
            : -1;
    for (int unit = 0; unit < shape.unitsPerRow; ++unit) {
        // Each label sits in the last character cell of its unit. Example: 4-byte units label unit
        // 3 with 'C', the hex digit of 12.
        const int x = g.CellX(unit, shape.cellChars) + (shape.cellChars - 1) * g.hexCharWidth;
        const bool inverted = unit == cursorUnit;
        p.fillRect(x, 0, g.hexCharWidth, r, inverted ? Inverted(bk) : Color(bk));
        p.setPen(inverted ? Inverted(fg) : Color(fg));
        DrawGridText(p, fm, x, 0, g.hexCharWidth, r, HexDigit(unit * shape.unitSize));
    }
    if (in.layout.HasTextColumn()) {
        p.setPen(Color(fg));
        // The text column's header labels its 16 cells 0 to F.
        for (int i = 0; i < 16; ++i) {
            DrawGridText(p, fm, g.TextCellX(i), 0, g.maxCharWidth, r, HexDigit(i));
        }
    }
    p.restore();
}

// Gives the image rectangle of the unit holding offset, or an empty rect when its row is not on
// screen. The result is clipped to the data area.
QRect CDataPainter::CellRect(const PaintInputs& in, const PaneView& view, int pane, uint64_t offset) {
    const CViewGeometry& g = in.geometry;
    const uint64_t rowIndex = in.layout.RowIndexOf(offset);
    if (rowIndex < view.topRow || rowIndex - view.topRow >= static_cast<uint64_t>(view.rows)) {
        return QRect();
    }
    const RowInfo info = in.layout.Row(rowIndex);
    const int unit = static_cast<int>((offset - info.start) / info.unitSize);
    QRect cell(g.CellX(unit, info.cellChars), g.RowY(pane, static_cast<int>(rowIndex - view.topRow)),
               info.cellChars * g.hexCharWidth, g.RowHeight());
    return cell.intersected(QRect(AddressEnd(g), 0, g.width - AddressEnd(g), g.height));
}

QRect CDataPainter::TextCellRect(const PaintInputs& in, const PaneView& view, int pane, uint64_t offset) {
    const CViewGeometry& g = in.geometry;
    if (!in.layout.HasTextColumn()) {
        return QRect();
    }
    const uint64_t rowIndex = in.layout.RowIndexOf(offset);
    if (rowIndex < view.topRow || rowIndex - view.topRow >= static_cast<uint64_t>(view.rows)) {
        return QRect();
    }
    const RowInfo info = in.layout.Row(rowIndex);
    QRect cell(g.TextCellX(static_cast<int>(offset - info.start)),
               g.RowY(pane, static_cast<int>(rowIndex - view.topRow)), g.maxCharWidth, g.RowHeight());
    return cell.intersected(QRect(AddressEnd(g), 0, g.width - AddressEnd(g), g.height));
}

QRect CDataPainter::PaintRows(QImage& image, const PaintInputs& in, int pane, const PaneView& view,
                              uint64_t from, uint64_t to) {
    QRect painted;
    PrepareMetrics(in);
    QPainter p(&image);
    p.setFont(in.font);
    const CViewGeometry& g = in.geometry;
    const CViewGeometry::Rect area = g.PaneRect(pane);
    p.setClipRect(QRect(area.x, area.y, area.w, area.h));
    const uint64_t totalRows = in.layout.TotalRows(in.dataSize);
    const uint64_t cursorRow =
        pane == in.currentPane ? in.layout.RowIndexOf(view.selection.cursor) : UINT64_MAX;
    for (int row = 0; row < view.rows; ++row) {
        const uint64_t rowIndex = view.topRow + static_cast<uint64_t>(row);
        const int y = g.RowY(pane, row);
        const QRect rowRect(0, y, g.width, g.RowHeight());
        if (rowIndex >= totalRows) {
            // Rows the data no longer reaches show only the empty columns.
            if (in.layout.Row(rowIndex).start < to) {
                p.fillRect(0, y, AddressEnd(g), g.RowHeight(), Color(in.bkColor[kAddress]));
                p.fillRect(AddressEnd(g), y, g.width - AddressEnd(g), g.RowHeight(),
                           Color(in.bkColor[kData]));
                painted |= rowRect;
            }
            continue;
        }
        const RowInfo info = in.layout.Row(rowIndex);
        // Rows entirely outside [from, to) are skipped and keep their pixels.
        if (info.End() <= from || info.start >= to) {
            continue;
        }
        PaintRow(p, in, pane, view, row, rowIndex == cursorRow);
        painted |= rowRect;
    }
    return painted.intersected(QRect(area.x, area.y, area.w, area.h));
}

QRect CDataPainter::PaintChanges(QImage& image, const PaintInputs& in, int pane, const PaneView& view,
                                 const std::vector<unsigned char>& previous) {
    QRect changed;
    PrepareMetrics(in);
    QPainter p(&image);
    p.setFont(in.font);
    const CViewGeometry::Rect area = in.geometry.PaneRect(pane);
    p.setClipRect(QRect(area.x, area.y, area.w, area.h));
    // A changed byte may start or end a strong-data occurrence over its neighbours.
    const uint64_t reach = static_cast<uint64_t>(StrongReach(in));
    // Only bytes present in both the new and the previous buffer are compared.
    const uint64_t compared = std::min<uint64_t>(view.count, previous.size());
    for (int row = 0; row < view.rows; ++row) {
        const RowInfo info = in.layout.Row(view.topRow + static_cast<uint64_t>(row));
        if (info.start < view.firstOffset) {
            continue;
        }
        const uint64_t base = info.start - view.firstOffset;
        const int y = in.geometry.RowY(pane, row);
        uint32_t previousText = in.textColor[kData];
        for (int unit = 0; unit < info.unitsPerRow; ++unit) {
            const uint64_t at = base + static_cast<uint64_t>(unit) * info.unitSize;
            if (at + info.unitSize > view.count || at + info.unitSize > previous.size()) {
                break;
            }
            // Example: reach 3 and a 1-byte unit at 10 compare [7, 14), clamped at 0 and at
            // compared.
            const uint64_t from = at > reach ? at - reach : 0;
            const uint64_t to = std::min(compared, at + info.unitSize + reach);
            if (std::equal(view.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           view.bytes.begin() + static_cast<std::ptrdiff_t>(to),
                           previous.begin() + static_cast<std::ptrdiff_t>(from))) {
                continue;
            }
            PaintCell(p, in, pane, view, info, unit, y);
            changed |= CellRect(in, view, pane, info.start + static_cast<uint64_t>(unit) * info.unitSize)
                           .adjusted(0, 0, in.geometry.hexCharWidth, 0);
            if (in.layout.HasTextColumn()) {
                // A changed byte may change the pair it belongs to: redraw its neighbours too.
                for (int i = std::max(0, unit - 1); i <= std::min(15, unit + 1); ++i) {
                    if (base + static_cast<uint64_t>(i) >= view.count) {
                        break;
                    }
                    uint32_t bk = 0;
                    PaintTextCell(p, in, pane, view, info, i, y, previousText);
                    // Set after painting, so the next neighbour sees this cell's text colour.
                    previousText = TextCellTextColor(in, pane, view, info.start + i, bk);
                    changed |= TextCellRect(in, view, pane, info.start + static_cast<uint64_t>(i));
                }
            }
        }
    }
    return changed;
}
