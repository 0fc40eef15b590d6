#pragma once

#include "data/AddressFormat.h"
#include "settings/CTextTable.h"

#include <QLocale>
#include <QString>
#include <cstdint>

// A text of the table in the given language, for the tools' dialogs, panels and messages.
inline QString ToolText(TextId id, int language) {
    return QString::fromStdString(CTextTable::Text(id, language));
}

// A label without its "&" accelerator mark (and the Japanese "(&X)" form), for titles.
inline QString PlainLabel(TextId id, int language) {
    QString text = ToolText(id, language);
    const int mark = text.indexOf(QLatin1String("(&"));
    if (mark >= 0) {
        text.remove(mark, 4);
    }
    return text.remove(QLatin1Char('&'));
}

// An offset as the window writes addresses: upper-case hexadecimal of at least eight digits, or decimal, as
// the address radix setting says.
inline QString AddressText(uint64_t offset, int decimalAddress) {
    return QString::fromStdString(FormatAddress(offset, decimalAddress ? 0 : 8, decimalAddress));
}

// A count in the tools' labels and messages, written one way in both languages: digits grouped by commas.
inline QString CountText(uint64_t count) {
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(count));
}
