#pragma once

#include <string>

class CDataStore;

// The symbol file that belongs to a data file, as the window and the batch mode both choose it.
struct SymbolFileChoice {
    // Empty when none was found.
    std::string path;
    // True when it was chosen by the format the bytes show rather than by the file's extension.
    bool detected = false;
};

// The symbol file of the data file dataPath (whose bytes are in data): its extension's symbol file in dir,
// else, when detect allows it, the symbol file of the format the bytes show.
SymbolFileChoice ChooseSymbolFile(const std::string& dataPath, const CDataStore& data, const std::string& dir,
                                  bool detect);
