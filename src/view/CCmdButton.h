#pragma once

#include <QAbstractButton>
#include <QColor>

// An owner-drawn push button: a 3-D frame, raised when unchecked and sunken when checked or pressed, filled
// with its background colour, its text centred.
class CCmdButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kKeepsCheck = 0x1;
    static constexpr int kDisabledLook = 0x2;

    explicit CCmdButton(const QString& text, QWidget* parent = nullptr);
    ~CCmdButton() override;

    void SetStyleFlags(int flags) { styleFlags = flags; }
    virtual void SetCheck(bool check);
    bool Check() const { return checkedState; }
    void SetColors(const QColor& text, const QColor& background);
    QColor TextColor() const { return textColor; }
    QColor BackgroundColor() const { return bkColor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

    bool checkedState = false;

private:
    int styleFlags = 0;
    QColor textColor;
    QColor bkColor;
};
