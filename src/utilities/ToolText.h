#pragma once

#include "settings/CTextTable.h"

#include <QString>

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
