/*
 * Lays out panes left to right, each as wide as the wider of its sizing text and its current text
 * plus margins, with gaps between them. PaneRect recomputes the layout from the font on every
 * call, so sizeHint, painting and the partial repaints in the setters agree on where each pane
 * lies. Colours arrive as 0x00BBGGRR and fall back one by one to the palette when set to
 * kDefaultColor.
 */
#include "view/CColorStsBar.h"

#include <QPainter>
#include <algorithm>

namespace {
const int kMargin = 4;
const int kGap = 2;
} // namespace

CColorStsBar::CColorStsBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor CColorStsBar::ToQColor(uint32_t bgr) {
    // The low byte is red: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void CColorStsBar::SetPanes(const std::vector<QString>& sizingTexts) {
    panes.clear();
    for (const QString& s : sizingTexts) {
        Pane p;
        p.sizingText = s;
        panes.push_back(p);
    }
    updateGeometry();
    update();
}

void CColorStsBar::SetPaneText(int pane, const QString& text) {
    // Out-of-range panes and unchanged texts are ignored, so repeated updates cost no repaint.
    if (pane < 0 || pane >= PaneCount() || panes[pane].text == text) {
        return;
    }
    const int oldWidth = PaneRect(pane).width();
    panes[pane].text = text;
    if (PaneRect(pane).width() != oldWidth) {
        // A text wider than the sizing text widens its pane and moves the panes after it.
        updateGeometry();
        update();
        return;
    }
    // At the same width the other panes keep their places, so only this pane is repainted.
    update(PaneRect(pane));
}

QString CColorStsBar::PaneText(int pane) const {
    return pane >= 0 && pane < PaneCount() ? panes[pane].text : QString();
}

void CColorStsBar::SetPaneColors(int pane, uint32_t textColor, uint32_t bkColor) {
    if (pane < 0 || pane >= PaneCount()) {
        return;
    }
    panes[pane].textColor = textColor;
    panes[pane].bkColor = bkColor;
    update(PaneRect(pane));
}

// With kGap 2 and kMargin 4, a first pane whose sizing text is 40 pixels and text 30 spans x 2 to
// 50 (width 48), and the second starts at 52. A pane index out of range gives an empty QRect.
QRect CColorStsBar::PaneRect(int pane) const {
    QFontMetrics fm(font());
    int x = kGap;
    for (int i = 0; i < PaneCount(); ++i) {
        int w = std::max(fm.horizontalAdvance(panes[i].sizingText), fm.horizontalAdvance(panes[i].text)) +
                2 * kMargin;
        if (i == pane) {
            return QRect(x, 1, w, height() - 2);
        }
        x += w + kGap;
    }
    return QRect();
}

QSize CColorStsBar::sizeHint() const {
    QFontMetrics fm(font());
    QRect last = PaneRect(PaneCount() - 1);
    return QSize(last.right() + kGap, fm.height() + 6);
}

QSize CColorStsBar::minimumSizeHint() const {
    return QSize(0, QFontMetrics(font()).height() + 6);
}

void CColorStsBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    for (int i = 0; i < PaneCount(); ++i) {
        const Pane& pane = panes[i];
        QRect r = PaneRect(i);
        bool custom = !(pane.textColor == kDefaultColor && pane.bkColor == kDefaultColor);
        QColor bk = (custom && pane.bkColor != kDefaultColor) ? ToQColor(pane.bkColor)
                                                              : palette().color(QPalette::Button);
        QColor fg = (custom && pane.textColor != kDefaultColor) ? ToQColor(pane.textColor)
                                                                : palette().color(QPalette::ButtonText);
        p.fillRect(r, bk);
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // A disabled bar still shows each pane's fill and frame, but no text.
        if (!isEnabled()) {
            continue;
        }
        p.setPen(fg);
        int align = pane.alignment == 1   ? Qt::AlignHCenter
                    : pane.alignment == 2 ? Qt::AlignRight
                                          : Qt::AlignLeft;
        p.drawText(r.adjusted(kMargin, 0, -kMargin, 0), align | Qt::AlignVCenter, pane.text);
    }
}
