/*
 * Write lays out the store's data with the symbol table's rows and has the edit commands produce
 * the text Copy would, one block at a time. AppendLines then turns that text's line ends into "\n"
 * and passes non-ASCII lines through the converter before each block goes to the stream.
 */
#include "binding/CSymbolDump.h"

#include "binding/CKvrVMan.h"
#include "data/CDataStore.h"
#include "data/CEditCommands.h"
#include "data/CRowLayout.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows are copied about this many data bytes at a time.
constexpr uint64_t kBlockBytes = 1 << 20;

// ORing every byte leaves the high bit set when any byte is 0x80 or above; an empty span counts as
// ASCII.
bool IsAscii(const char* text, size_t length) {
    unsigned char any = 0;
    for (size_t i = 0; i < length; ++i) {
        any |= static_cast<unsigned char>(text[i]);
    }
    return any < 0x80;
}

} // namespace

void CSymbolDump::AppendLines(std::string& lines, const std::string& rows, LineConverter convert) {
    const char* text = rows.data();
    const size_t size = rows.size();
    size_t from = 0;
    while (from < size) {
        const void* found = std::memchr(text + from, '\n', size - from);
        size_t stop = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : size;
        const size_t next = found ? stop + 1 : size;
        // A lone "\n" is kept as is; "a\r\nb" becomes "a\nb\n", with the last line gaining its
        // "\n".
        if (stop > from && text[stop - 1] == '\r') {
            --stop;
        }
        if (convert == nullptr || IsAscii(text + from, stop - from)) {
            lines.append(text + from, stop - from);
        } else {
            lines += convert(rows.substr(from, stop - from));
        }
        lines += '\n';
        from = next;
    }
}

bool CSymbolDump::Write(std::ostream& out, CDataStore& store, const CKvrVMan& table, LineConverter convert) {
    CRowLayout layout(kSizeSymbol, kTypeHex, 20);
    layout.SetSymbols(&table);
    CEditCommands commands(store, layout);
    EditOptions options;
    options.format.littleEndian = table.IsBigEndian() ? 0 : 1;
    // The width is capped at 1 << 20 characters so it fits in an int.
    options.nameColumnChars = static_cast<int>(std::min<uint64_t>(table.GetNameWidth(), 1u << 20));
    const uint64_t size = store.GetDataSize();
    std::string rows;
    std::string lines;
    uint64_t start = 0;
    while (start < size && out) {
        // Blocks end where a row starts, so that every row is written whole and once.
        uint64_t stop = size;
        // When the row holding start + kBlockBytes begins at or before start, one row spans the
        // whole block, so the rest of the data goes in one piece.
        if (size - start > kBlockBytes) {
            stop = layout.Row(layout.RowIndexOf(start + kBlockBytes)).start;
            if (stop <= start) {
                stop = size;
            }
        }
        rows.clear();
        commands.AppendCopyText(start, stop, options, rows);
        lines.clear();
        AppendLines(lines, rows, convert);
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        start = stop;
    }
    return static_cast<bool>(out);
}
