/*
 * Installs Qt's Japanese translation into the application for language 0, and removes it for
 * English (1) and on destruction.
 */
#include "app/CQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

CQtTranslations::~CQtTranslations() {
    if (installed_) {
        QCoreApplication::removeTranslator(&translator_);
    }
}

bool CQtTranslations::Apply(int language) {
    // Removing first keeps the translator from being installed twice when Apply repeats.
    if (installed_) {
        QCoreApplication::removeTranslator(&translator_);
        installed_ = false;
    }
    if (language == 1) {
        return true;
    }
    // The file is loaded only once; later calls reinstall the loaded translator.
    if (translator_.isEmpty() &&
        !translator_.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    installed_ = QCoreApplication::installTranslator(&translator_);
    return installed_;
}
