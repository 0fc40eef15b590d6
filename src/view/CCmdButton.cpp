/*
 * Paints a button with its own 3-D frame, background and centred text instead of the style's look.
 * The checkedState flag set by SetCheck keeps it sunken independently of QAbstractButton's checked
 * property, and SetColors repaints it in new colours.
 */
#include "view/CCmdButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CCmdButton::CCmdButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent), textColor(palette().color(QPalette::ButtonText)),
      bkColor(palette().color(QPalette::Button)) {
    setText(text);
    // NoFocus keeps keyboard focus where it was when the button is clicked.
    setFocusPolicy(Qt::NoFocus);
}

CCmdButton::~CCmdButton() = default;

void CCmdButton::SetCheck(bool check) {
    checkedState = check;
    update();
}

void CCmdButton::SetColors(const QColor& text, const QColor& background) {
    textColor = text;
    bkColor = background;
    update();
}

QSize CCmdButton::sizeHint() const {
    QFontMetrics fm(font());
    // Six pixels each side of the text and four above and below: text 60 wide and 15 high gives 72
    // by 23.
    int w = fm.horizontalAdvance(text()) + 12;
    int h = fm.height() + 8;
    return QSize(w, h);
}

void CCmdButton::paintEvent(QPaintEvent*) {
    // Drawn off-screen first, then copied in one block.
    QPixmap surface(size() * devicePixelRatioF());
    surface.setDevicePixelRatio(devicePixelRatioF());
    QPainter p(&surface);
    const QRect r = rect();
    // The flat shadow outline replaces the 3-D frame only when the button is disabled and
    // kDisabledLook is set.
    const bool disabledLook = !isEnabled() && (styleFlags & kDisabledLook);
    const bool sunken = checkedState || isDown();
    p.fillRect(r, bkColor);
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    if (disabledLook) {
        p.setPen(shadow);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        p.setPen(sunken ? shadow : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(sunken ? light : shadow);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    QRect content = r.adjusted(2, 2, -2, -2);
    if (sunken) {
        // Shifting the text one pixel down and right along with the sunken frame makes the press
        // visible.
        content.translate(1, 1);
    }
    p.setPen(isEnabled() ? textColor : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.setFont(font());
    p.drawText(content, Qt::AlignCenter, text());
    p.end();
    QPainter screen(this);
    screen.drawPixmap(0, 0, surface);
}
