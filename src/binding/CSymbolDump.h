#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class CDataStore;
class CKvrVMan;

// The rows of the SYMBOL view as text, one line a row ending in "\n": each line as Copy puts the row on the
// clipboard (address, name, cells in hexadecimal). The text is built a block of rows at a time in buffers
// that are reused and written in one piece each, so that the memory taken does not grow with the data and
// writing is bound by the stream, not by the formatting.
class CSymbolDump {
public:
    // What a line that is not ASCII becomes on output (ASCII lines are the same in every encoding used).
    using LineConverter = std::string (*)(const std::string& line);

    // Writes every row of the store's data as the table lays it out; false when the stream failed.
    static bool Write(std::ostream& out, CDataStore& store, const CKvrVMan& table, LineConverter convert);
    // Appends the lines of copied rows ("\r\n" ends each) to lines, each ending in "\n".
    static void AppendLines(std::string& lines, const std::string& rows, LineConverter convert);
};
