#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

// While it lives, presses Esc on the first progress dialog that shows, as the user would; the long task under
// test lets events through meanwhile, and so hears it.
class ProgressCanceller {
public:
    ProgressCanceller() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible() && !seen_) {
                seen_ = true;
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        poll_.start(0);
    }
    void Stop() { poll_.stop(); }
    // Whether a progress dialog showed (and was sent Esc).
    bool Seen() const { return seen_; }

private:
    QTimer poll_;
    bool seen_ = false;
};
