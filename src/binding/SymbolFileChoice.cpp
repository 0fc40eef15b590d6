/*
 * Picks a data file's symbol file by its extension in dir first. Only when none is found and
 * detect is set does it fall back to format detection, and that choice is marked as detected.
 */
#include "binding/SymbolFileChoice.h"

#include "binding/CFormatDetector.h"
#include "binding/CSymbolFileLocator.h"

SymbolFileChoice ChooseSymbolFile(const std::string& dataPath, const CDataStore& data, const std::string& dir,
                                  bool detect) {
    SymbolFileChoice choice;
    choice.path = CSymbolFileLocator::SymbolFileFor(dataPath, dir);
    if (choice.path.empty() && detect) {
        choice.path = CFormatDetector::SymbolFileIn(data, dir);
        choice.detected = !choice.path.empty();
    }
    return choice;
}
