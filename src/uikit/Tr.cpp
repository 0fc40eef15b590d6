/*
 * Looks up a text id in the text table as a QString.
 */
#include "uikit/Tr.h"

#include "settings/CTextTable.h"

QString Tr(TextId id) {
    return QString::fromStdString(CTextTable::Text(id));
}
