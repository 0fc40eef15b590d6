#pragma once

#include "settings/TextId.h"

#include <QString>

// A text of the text table in the current interface language.
QString Tr(TextId id);
