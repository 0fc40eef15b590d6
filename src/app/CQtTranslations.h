#pragma once

#include <QTranslator>

// Qt's own texts (standard dialog buttons, file choosers, context menus of text fields) in the window's
// language: Debian's Japanese translations of Qt are installed into the application while the language is
// Japanese and taken out for English.
class CQtTranslations {
public:
    CQtTranslations() = default;
    ~CQtTranslations();
    CQtTranslations(const CQtTranslations&) = delete;
    CQtTranslations& operator=(const CQtTranslations&) = delete;

    // 0 Japanese, 1 English. False when the Japanese translations are not installed (Qt stays English).
    bool Apply(int language);

private:
    QTranslator translator_;
    bool installed_ = false;
};
