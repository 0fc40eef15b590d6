/*
 * Carries out the editing commands on a data store as the row layout arranges it: typing
 * hexadecimal digits and characters, preparing and applying the data input dialog, deleting,
 * pasting, selecting all and copying rows as text. Each command reads and changes the current
 * pane's cursor and selection in the store. It writes through PutBytes or the store's insert and
 * delete, and it reports what changed in an EditResult (data, size, changed range, cursor,
 * selection, notices). Copying as text first bounds the text's length with CopyTextLength, so that
 * room can be reserved or checked against the caller's capacity. BuildCopyText then writes the
 * rows, as one template, into either a std::string or a FixedText over the caller's memory,
 * reading the data through a 64 KiB window.
 */
#include "data/CEditCommands.h"

#include "data/AddressFormat.h"
#include "data/CDataStore.h"
#include "data/CRowLayout.h"
#include "data/ISymbolRows.h"
#include "data/StoreAccess.h"
#include "data/ValueParse.h"
#include "platform/CodePage932.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

// Copying rows as text reads the data this many bytes at a time, and asks whether to go on about every
// kCopyProgressBytes of the selection.
constexpr uint64_t kCopyReadBytes = 64 * 1024;
constexpr uint64_t kCopyProgressBytes = 256 * 1024;

// Clamps at the largest value instead of wrapping, so a length bound that overflows still exceeds
// any limit and is rejected.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// With a equal to 0 the result is 0 and no division by zero happens.
uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
        return std::numeric_limits<uint64_t>::max();
    }
    return a * b;
}

// The longest text FormatReal gives: the width, or the fixed form of a value just below 1e11 (the largest
// shown in fixed form) with its sign, eleven digits, the point and the decimals. The exponent form is
// shorter.
uint64_t RealTextBound(int width, int precision) {
    ClampFloatFormat(width, precision);
    // For example, a precision of 3 gives 1 + 11 + 4 = 16 characters, and the bound is the larger
    // of that and the width.
    const int fixed = 1 + 11 + (precision > 0 ? precision + 1 : 0);
    return static_cast<uint64_t>(std::max(width, fixed));
}

// How many units of a row the text of a selection ending at end shows: those starting before the end whose
// bytes lie wholly inside the data (the ones before the selection's start count: they become blanks).
uint64_t ShownUnits(const RowInfo& row, uint64_t end, uint64_t size) {
    // A row starting at or after the selection's end or the data's end shows no units.
    if (row.start >= end || row.start >= size) {
        return 0;
    }
    const auto unit = static_cast<uint64_t>(std::max(row.unitSize, 1));
    // For example, a row starting at 32 with 4-byte units and 8 per row, an end of 45 and a data
    // size of 40: beforeEnd is (13 + 3) / 4 = 4, inside is 8 / 4 = 2, and the result is 2. A unit
    // size below 1 counts as 1, so the division is always defined.
    const uint64_t beforeEnd = (end - row.start + unit - 1) / unit;
    const uint64_t inside = (size - row.start) / unit;
    return std::min({static_cast<uint64_t>(std::max(row.unitsPerRow, 0)), beforeEnd, inside});
}

// Writes the hexadecimal text of a unit (2 * count characters) as FormatUnit shows it: the bytes in the
// chosen byte order, most significant first.
void WriteHex(char* out, const unsigned char* bytes, size_t count, bool littleEndian) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        // Little-endian units are read from their last byte back, so that the bytes 34 12 appear
        // as "1234".
        const unsigned char byte = bytes[littleEndian ? count - 1 - i : i];
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 0x0F];
    }
}

// The text operations that copying rows needs, over room the caller made: the text is written where it will
// be used, with no second copy of it. Never grows past the room (the caller sized it by CopyTextLength).
class FixedText {
public:
    // The members copy the parts of std::string that BuildCopyText uses, so the same template
    // builds into either type.
    FixedText(char* room, size_t capacity) : room_(room), capacity_(capacity) {}
    size_t size() const { return size_; }
    char& operator[](size_t i) { return room_[i]; }
    // Resize never grows past the capacity, and BuildCopyText compares the size afterwards to
    // detect that. New characters keep whatever the room held until they are written.
    void resize(size_t n) { size_ = std::min(n, capacity_); }
    void append(size_t n, char c) {
        // Appends are clipped to the room left, and so is += below.
        n = std::min(n, capacity_ - size_);
        std::fill_n(room_ + size_, n, c);
        size_ += n;
    }
    FixedText& operator+=(char c) {
        if (size_ < capacity_) {
            room_[size_++] = c;
        }
        return *this;
    }
    FixedText& operator+=(const std::string& text) {
        const size_t n = std::min(text.size(), capacity_ - size_);
        std::copy_n(text.data(), n, room_ + size_);
        size_ += n;
        return *this;
    }

private:
    char* room_;
    size_t capacity_;
    size_t size_ = 0;
};

// A block of the data read at once while copying rows as text.
struct DataWindow {
    // start and length describe the bytes read last; the size of bytes is the most one read asks
    // for.
    uint64_t start = 0;
    uint64_t length = 0;
    std::vector<unsigned char> bytes;
};

// The bytes [offset, offset + count) from the window, reading the block that starts at offset when the
// window does not hold them; null when the data source gives fewer bytes.
const unsigned char* WindowBytes(DataWindow& window, const CDataStore& store, uint64_t offset, uint64_t count,
                                 uint64_t size) {
    // A hit needs the whole range [offset, offset + count) inside the bytes read. The test is
    // written with subtractions so that offset + count cannot overflow.
    if (offset >= window.start && offset - window.start <= window.length &&
        count <= window.length - (offset - window.start)) {
        return window.bytes.data() + (offset - window.start);
    }
    // On a miss, the read starts at offset and runs to the window size or the data's end. If that
    // is shorter than count, nothing is read and the result is null.
    const uint64_t wanted = std::min<uint64_t>(window.bytes.size(), size - offset);
    window.start = offset;
    window.length = wanted < count ? 0 : store.ReadData(offset, window.bytes.data(), wanted);
    return window.length >= count ? window.bytes.data() : nullptr;
}

// -1 for any character that is not a hexadecimal digit, which TypeHexDigit then ignores.
int HexDigitValue(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

// The C0 controls and DEL; codes from 0x80 upward are not treated as controls here.
bool IsControlCharacter(uint32_t code) {
    return code < 0x20 || code == 0x7F;
}

// Bytes of a character code: one byte, or the lead byte followed by the trail byte.
std::string CharacterBytes(uint32_t code) {
    // A code above 0xFF splits into its high byte first, then its low byte: 0x1234 gives 0x12,
    // 0x34.
    if (code > 0xFF) {
        return std::string{static_cast<char>(code >> 8 & 0xFF), static_cast<char>(code & 0xFF)};
    }
    return std::string(1, static_cast<char>(code));
}

void StripLeadingSpaces(std::string& text) {
    // A text of blanks only becomes empty, since find_first_not_of returns npos.
    text.erase(0, text.find_first_not_of(' '));
}

} // namespace

// The store and the layout are held by reference and must outlive the commands.
CEditCommands::CEditCommands(CDataStore& store, const CRowLayout& layout) : store(store), layout(layout) {}

// ---------------------------------------------------------------------------------------------------------
// Who may do what

bool CEditCommands::CanWrite() const {
    return CanOverwrite(store);
}

bool CEditCommands::CanInsertOrDelete() const {
    return store.CanInsertOrDelete();
}

bool CEditCommands::CanDelete() const {
    // Deleting needs at least one byte of data as well as the right to delete.
    return CanInsertOrDelete() && store.GetDataSize() > 0;
}

bool CEditCommands::CanSelectAll() const {
    return store.GetDataSize() > 0;
}

bool CEditCommands::EffectiveInsertMode(uint64_t offset, int insertMode) const {
    // In file mode the end position writes by inserting even in overwrite mode, so typing there
    // appends to the file.
    return insertMode != 0 || (store.Mode() == CDataStore::kModeFile && offset == store.GetDataSize());
}

// ---------------------------------------------------------------------------------------------------------
// Cursor helpers

uint64_t CEditCommands::Cursor() const {
    return store.Pane(store.CurrentPane()).cursor;
}

// The offset is clamped to the data size and the selection collapses onto it. Each flag is raised
// only when its state really changed.
void CEditCommands::MoveCursor(uint64_t offset, EditResult& result) {
    PaneSelection& pane = store.Pane(store.CurrentPane());
    offset = std::min(offset, store.GetDataSize());
    if (pane.HasSelection()) {
        result.selectionChanged = true;
    }
    if (pane.cursor != offset) {
        result.cursorMoved = true;
    }
    pane.cursor = offset;
    pane.selAnchor = offset;
    pane.selEnd = offset;
}

uint64_t CEditCommands::UnitStartOf(uint64_t offset) const {
    return layout.RowOf(offset).UnitStart(offset);
}

// The anchor may lie after the end, so the two are put in order.
void CEditCommands::SelectionRange(uint64_t& start, uint64_t& end) const {
    const PaneSelection& pane = store.Pane(store.CurrentPane());
    start = std::min(pane.selAnchor, pane.selEnd);
    end = std::max(pane.selAnchor, pane.selEnd);
}

// ---------------------------------------------------------------------------------------------------------
// Putting bytes

bool CEditCommands::PutBytes(uint64_t offset, const unsigned char* bytes, uint64_t count, bool insert,
                             EditResult& result) {
    // An empty write changes nothing and reports false.
    if (count == 0) {
        return false;
    }
    uint64_t oldSize = store.GetDataSize();
    if (insert) {
        // A failed insert reports CannotWrite and changes nothing else in the result.
        if (!store.InsertData(offset, bytes, count, 1, 0)) {
            result.notices.push_back({DataMessage::CannotWrite, std::string()});
            return false;
        }
    } else {
        // Overwriting covers only the part that lies inside the data. When nothing is written (at
        // the end position, or the write failed), false is returned without a notice.
        uint64_t inside = offset < oldSize ? std::min(count, oldSize - offset) : 0;
        uint64_t written = inside > 0 ? store.WriteData(offset, bytes, inside, 1, 0) : 0;
        if (written == 0) {
            return false;
        }
        // Overwriting the last bytes of a file lengthens it rather than dropping what was typed.
        if (written == inside && inside < count && store.CanInsertOrDelete() &&
            !store.InsertData(offset + inside, bytes + inside, count - inside, 1, 1)) {
            result.notices.push_back({DataMessage::CannotWrite, std::string()});
        }
    }
    uint64_t newSize = store.GetDataSize();
    result.dataChanged = true;
    result.changedOffset = offset;
    result.sizeChanged = newSize != oldSize;
    // When the size changed, everything from offset to the larger end counts as changed. For
    // example, with an old size of 10, overwriting 4 bytes at 8 writes 2 and appends 2, so the new
    // size is 12 and the changed length is 4.
    result.changedLength = result.sizeChanged ? std::max(newSize, oldSize) - offset : count;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Typing

EditResult CEditCommands::TypeHexDigit(char character, int& pendingNibble, const EditOptions& options) {
    EditResult result;
    int digit = HexDigitValue(character);
    if (digit < 0 || !CanWrite()) {
        return result;
    }
    uint64_t cursor = Cursor();
    // pendingNibble belongs to the caller and lies outside 0 to 15 between bytes. The first digit
    // writes a byte holding just its value ('7' gives 0x07), and the cursor stays put. If that
    // write fails, the nibble is not set, so the next digit starts a new byte.
    if (pendingNibble < 0 || pendingNibble > 15) {
        auto byte = static_cast<unsigned char>(digit);
        if (PutBytes(cursor, &byte, 1, EffectiveInsertMode(cursor, options.insertMode), result)) {
            pendingNibble = digit;
        }
        return result;
    }
    // The first digit already put (or inserted) the byte; the second only completes it.
    auto byte = static_cast<unsigned char>(pendingNibble * 16 + digit);
    // For example, a pending 7 followed by 'A' overwrites the byte with 0x7A and moves the cursor
    // one byte on.
    pendingNibble = -1;
    if (PutBytes(cursor, &byte, 1, false, result)) {
        MoveCursor(cursor + 1, result);
    }
    return result;
}

EditResult CEditCommands::TypeCharacter(uint32_t code, const EditOptions& options) {
    EditResult result;
    // Codes above 0xFFFF and control characters are ignored.
    if (code > 0xFFFF || IsControlCharacter(code) || !CanWrite()) {
        return result;
    }
    std::string bytes = CharacterBytes(code);
    // For character set 1, the code's bytes are converted by CodePage932::ToUtf16, and the first
    // UTF-16 unit is stored low byte first: a unit of 0x1234 is stored as 0x34, 0x12. A conversion
    // that yields nothing types nothing.
    if (options.format.charSet == 1) {
        std::u16string wide = CodePage932::ToUtf16(bytes);
        if (wide.empty()) {
            return result;
        }
        char16_t unit = wide[0];
        bytes = std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    }
    uint64_t cursor = Cursor();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The cursor moves past every byte written, one or two.
    if (PutBytes(cursor, data, bytes.size(), EffectiveInsertMode(cursor, options.insertMode), result)) {
        MoveCursor(cursor + bytes.size(), result);
    }
    return result;
}

std::vector<uint32_t> CEditCommands::CharacterCodes(const std::string& text) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size(); ++i) {
        auto lead = static_cast<unsigned char>(text[i]);
        // A byte that IsLeadByte accepts is paired with the byte after it, giving lead << 8 |
        // trail. A lead byte at the very end of the text stands alone as a one-byte code.
        if (CodePage932::IsLeadByte(lead) && i + 1 < text.size()) {
            codes.push_back(static_cast<uint32_t>(lead) << 8 | static_cast<unsigned char>(text[++i]));
        } else {
            codes.push_back(lead);
        }
    }
    return codes;
}

// ---------------------------------------------------------------------------------------------------------
// The data input dialog

int CEditCommands::PreselectedInputType(int sizeIndex, int typeIndex, int symbolClass) {
    // Rows: 1BYTE, 2BYTES, 4BYTES, 8BYTES; columns: BIT, HEX, SIGN, UNSIGN, FLOAT, TEXT.
    static const int kFixed[4][6] = {
        {10, 0, 1, 2, 0, 9},
        {10, 0, 3, 4, 0, 9},
        {10, 0, 5, 6, 7, 0},
        {10, 0, 0, 0, 8, 0},
    };
    // A type index outside the known columns falls back to hexadecimal input.
    if (typeIndex < kTypeBit || typeIndex > kTypeText) {
        return kInputHex;
    }
    // The four fixed sizes take their input type straight from the table, by size row and type
    // column.
    if (sizeIndex >= kSize1Byte && sizeIndex <= kSize8Bytes) {
        return kFixed[sizeIndex][typeIndex];
    }
    static const int kSignedByClass[3] = {1, 3, 5};
    static const int kUnsignedByClass[3] = {2, 4, 6};
    // For other sizes, the integer types follow the symbol class only for classes 0 to 2; a float
    // needs class 2 or 3, and anything else gets hexadecimal input.
    bool fixedClass = symbolClass >= 0 && symbolClass <= 2;
    switch (typeIndex) {
    case kTypeBit:
        return kInputBit;
    case kTypeSign:
        return fixedClass ? kSignedByClass[symbolClass] : kInputHex;
    case kTypeUnsign:
        return fixedClass ? kUnsignedByClass[symbolClass] : kInputHex;
    case kTypeFloat:
        return symbolClass == 2 ? kInputFloat : symbolClass == 3 ? kInputDouble : kInputHex;
    case kTypeText:
        return kInputText;
    default:
        return kInputHex;
    }
}

std::string CEditCommands::UnitText(const unsigned char* bytes, int unitSize,
                                    const EditOptions& options) const {
    std::string text;
    // The symbol class is derived from the unit size and passed to FormatUnit together with the
    // layout's size and type indices.
    int symbolClass = SymbolClassForSize(static_cast<size_t>(unitSize));
    FormatUnit(bytes, layout.SizeIndex(), layout.TypeIndex(), static_cast<size_t>(unitSize), symbolClass,
               options.format, text);
    return text;
}

WriteTarget CEditCommands::PrepareWrite(uint64_t offset, const EditOptions& options) const {
    WriteTarget target;
    uint64_t size = store.GetDataSize();
    RowInfo row = layout.RowOf(offset);
    target.unitSize = std::max(row.unitSize, 1);
    // The position after the last byte is a unit of its own: writing there appends.
    target.unitStart = offset >= size ? size : row.UnitStart(offset);
    target.inputType = PreselectedInputType(layout.SizeIndex(), layout.TypeIndex(),
                                            SymbolClassForSize(static_cast<size_t>(target.unitSize)));
    // Insert mode is judged at the unit's start, so the end position of a file inserts.
    target.insert = EffectiveInsertMode(target.unitStart, options.insertMode);
    target.littleEndian = row.FormatOf(options.format).littleEndian;
    // Unit texts show at most 16 bytes of a unit.
    unsigned char bytes[16] = {};
    // A unit wider than 16 bytes reads only its first 16.
    uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(target.unitSize), sizeof bytes);
    // When nothing can be read (at the end position), the initial text stays empty.
    if (store.ReadData(target.unitStart, bytes, wanted) > 0) {
        EditOptions rowOptions = options;
        rowOptions.format = row.FormatOf(options.format);
        target.initialText = UnitText(bytes, target.unitSize, rowOptions);
        StripLeadingSpaces(target.initialText);
    }
    return target;
}

EditResult CEditCommands::ApplyWrite(uint64_t unitStart, const std::vector<unsigned char>& bytes,
                                     const EditOptions& options) {
    EditResult result;
    // The unit may start at the data size, which appends, but never beyond it.
    if (!CanWrite() || unitStart > store.GetDataSize()) {
        return result;
    }
    PutBytes(unitStart, bytes.data(), bytes.size(), EffectiveInsertMode(unitStart, options.insertMode),
             result);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Deleting

EditResult CEditCommands::StepLeftForBackspace() {
    EditResult result;
    uint64_t cursor = Cursor();
    // At offset 0 there is nothing to the left, and the result stays empty.
    if (cursor == 0) {
        return result;
    }
    // The unit holding the byte before the cursor: one unit left, or the previous row's last unit.
    MoveCursor(UnitStartOf(cursor - 1), result);
    return result;
}

EditResult CEditCommands::DeleteSelectionOrUnit() {
    EditResult result;
    if (!CanDelete()) {
        return result;
    }
    const uint64_t oldSize = store.GetDataSize();
    const bool hadSelection = store.Pane(store.CurrentPane()).HasSelection();
    uint64_t start = 0;
    uint64_t end = 0;
    if (hadSelection) {
        SelectionRange(start, end);
        // The selection is clipped to the data, and an empty clipped range deletes nothing.
        end = std::min(end, oldSize);
        start = std::min(start, end);
    } else if (Cursor() < oldSize) {
        // At the end position there is no unit to delete.
        start = UnitStartOf(Cursor());
        end =
            start + std::min<uint64_t>(static_cast<uint64_t>(layout.RowOf(start).unitSize), oldSize - start);
    }
    if (end > start) {
        // If the delete fails, CannotWrite is reported and the cursor stays where it was.
        if (!store.DeleteData(start, end - start, 1, 0)) {
            result.notices.push_back({DataMessage::CannotWrite, std::string()});
            return result;
        }
        result.dataChanged = true;
        result.sizeChanged = true;
        result.changedOffset = start;
        // Every byte from start to the old end moves or vanishes, so all of it counts as changed.
        result.changedLength = oldSize - start;
    }
    uint64_t newSize = store.GetDataSize();
    uint64_t cursor = Cursor();
    // Empty data puts the cursor at 0, and a cursor past the new end moves to the unit holding the
    // last byte. Otherwise, after deleting a selection, the cursor goes to the selection's start.
    // This order means the past-the-end case wins even when there was a selection.
    if (newSize == 0) {
        cursor = 0;
    } else if (newSize < cursor) {
        cursor = UnitStartOf(newSize - 1);
    } else if (hadSelection) {
        cursor = start;
    }
    MoveCursor(cursor, result);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Paste and selection

EditResult CEditCommands::PasteBytes(const unsigned char* bytes, uint64_t count) {
    EditResult result;
    // Pasting inserts, so it needs the right to insert and delete even when the selection is
    // empty.
    if (!CanInsertOrDelete()) {
        return result;
    }
    const uint64_t oldSize = store.GetDataSize();
    uint64_t start = 0;
    uint64_t end = 0;
    SelectionRange(start, end);
    end = std::min(end, oldSize);
    // A selection is deleted first and the cursor moves to its start, so the pasted bytes replace
    // it.
    if (end > start) {
        if (!store.DeleteData(start, end - start, 1, 0)) {
            result.notices.push_back({DataMessage::CannotWrite, std::string()});
            return result;
        }
        result.dataChanged = true;
        result.sizeChanged = true;
        result.changedOffset = start;
        result.changedLength = oldSize - start;
        MoveCursor(start, result);
    }
    uint64_t cursor = Cursor();
    // Null or empty bytes make the paste a pure deletion of the selection.
    if (bytes != nullptr && count > 0) {
        if (store.InsertData(cursor, bytes, count, 1, 0)) {
            // The changed range starts at the earlier of the deletion's start and the insertion
            // point, and runs to the larger of the new and old sizes.
            uint64_t first = result.dataChanged ? std::min(result.changedOffset, cursor) : cursor;
            result.dataChanged = true;
            result.sizeChanged = true;
            result.changedOffset = first;
            result.changedLength = std::max(store.GetDataSize(), oldSize) - first;
        } else {
            result.notices.push_back({DataMessage::CannotWrite, std::string()});
        }
    }
    // The cursor stays where the bytes were inserted rather than after them, and any selection
    // collapses onto it.
    MoveCursor(cursor, result);
    return result;
}

EditResult CEditCommands::SelectAll() {
    EditResult result;
    uint64_t size = store.GetDataSize();
    if (size == 0) {
        return result;
    }
    PaneSelection& pane = store.Pane(store.CurrentPane());
    // The cursor itself is left where it is; only the selection spans the data.
    result.selectionChanged = pane.selAnchor != 0 || pane.selEnd != size;
    pane.selAnchor = 0;
    pane.selEnd = size;
    return result;
}

std::string CEditCommands::CopyText(uint64_t start, uint64_t end, const EditOptions& options) const {
    std::string text;
    // No limit and no progress callback: the whole text is built in one go.
    CopyText(start, end, options, std::numeric_limits<uint64_t>::max(), CopyTextProgress(), text);
    return text;
}

uint64_t CEditCommands::UnitTextBound(const RowInfo& row, const EditOptions& options) const {
    // A negative cell width counts as 0.
    const auto cell = static_cast<uint64_t>(std::max(row.cellChars, 0));
    // Real numbers are the one kind of cell whose text may be wider than its cell.
    const bool real = layout.TypeIndex() == kTypeFloat && (row.unitSize == 4 || row.unitSize == 8);
    if (!real) {
        return cell;
    }
    return std::max(cell, RealTextBound(options.format.floatWidth, options.format.floatPrecision));
}

uint64_t CEditCommands::CopyTextLength(uint64_t start, uint64_t end, const EditOptions& options) const {
    const uint64_t size = store.GetDataSize();
    end = std::min(end, size);
    if (start >= end) {
        return 0;
    }
    const auto digits = static_cast<uint64_t>(AddressDigits(size, options.decimalAddress));
    const bool nameColumn = layout.SizeIndex() == kSizeSymbol && options.nameColumnChars > 0;
    const auto nameChars = static_cast<uint64_t>(std::max(options.nameColumnChars, 0));
    // Per row: the address (never wider than the data size's digits), a space, the name column, "\r\n".
    auto rowFixed = [&](const RowInfo& row) {
        // Per row, the fixed part is the address digits, one space and the two characters of
        // "\r\n".
        uint64_t fixed = digits + 1 + 2;
        if (nameColumn) {
            // The name column adds a space, then the name padded to the column width, the same as
            // BuildCopyText writes it.
            fixed += 1 + std::max<uint64_t>(row.name.size(), nameChars);
        }
        return fixed;
    };
    const uint64_t firstRow = layout.RowIndexOf(start);
    const uint64_t lastRow = layout.RowIndexOf(end - 1);
    const uint64_t symbolRows =
        layout.IsSymbol() && layout.Symbols() != nullptr ? layout.Symbols()->GetSymbolRows() : 0;
    uint64_t length = 0;
    uint64_t r = firstRow;
    // Symbol rows differ from each other; every other row is like the next.
    for (; r <= lastRow && r < symbolRows; ++r) {
        const RowInfo row = layout.Row(r);
        const uint64_t units = ShownUnits(row, end, size);
        length = SaturatingAdd(
            length, SaturatingAdd(rowFixed(row), SaturatingMultiply(units, UnitTextBound(row, options) + 1)));
    }
    // The remaining rows are counted all at once. For example, three rows of 16 units whose last
    // shows 5 give 2 * 16 + 5 = 37 units, each with its bound plus one space.
    if (r <= lastRow) {
        const RowInfo first = layout.Row(r);
        const RowInfo last = layout.Row(lastRow);
        const uint64_t rows = lastRow - r + 1;
        // Every row before the last one shows all its units (blanks before the start included).
        const uint64_t units =
            SaturatingAdd(SaturatingMultiply(rows - 1, static_cast<uint64_t>(std::max(first.unitsPerRow, 1))),
                          ShownUnits(last, end, size));
        length = SaturatingAdd(length, SaturatingMultiply(rows, rowFixed(first)));
        length = SaturatingAdd(length, SaturatingMultiply(units, UnitTextBound(first, options) + 1));
    }
    return length;
}

CopyTextStatus CEditCommands::CopyText(uint64_t start, uint64_t end, const EditOptions& options,
                                       uint64_t limit, const CopyTextProgress& progress,
                                       std::string& text) const {
    text.clear();
    const uint64_t size = store.GetDataSize();
    end = std::min(end, size);
    if (start >= end) {
        return CopyTextStatus::Done;
    }
    const uint64_t length = CopyTextLength(start, end, options);
    // A text above the caller's limit, or one a std::string cannot hold, is refused before any
    // memory is taken.
    if (length > limit || length >= text.max_size()) {
        return CopyTextStatus::TooLarge;
    }
    try {
        // Reserving the whole bound at once means building never reallocates. A failed reservation
        // releases the text's storage through the swap.
        text.reserve(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        std::string().swap(text);
        return CopyTextStatus::NoMemory;
    }
    const CopyTextStatus status = BuildCopyText(start, end, options, progress, text);
    if (status != CopyTextStatus::Done) {
        // Any outcome other than Done, such as an abort, leaves the text empty and its storage
        // released.
        std::string().swap(text);
    }
    return status;
}

CopyTextStatus CEditCommands::AppendCopyText(uint64_t start, uint64_t end, const EditOptions& options,
                                             std::string& text) const {
    // Unlike CopyText, nothing is bounded or reserved here and the text is appended to. After a
    // bad_alloc, the text may already hold some of the rows.
    end = std::min(end, store.GetDataSize());
    if (start >= end) {
        return CopyTextStatus::Done;
    }
    try {
        return BuildCopyText(start, end, options, CopyTextProgress(), text);
    } catch (const std::bad_alloc&) {
        return CopyTextStatus::NoMemory;
    }
}

CopyTextStatus CEditCommands::CopyTextInto(uint64_t start, uint64_t end, const EditOptions& options,
                                           const CopyTextProgress& progress, char* room, uint64_t capacity,
                                           uint64_t& written) const {
    written = 0;
    end = std::min(end, store.GetDataSize());
    if (start >= end) {
        return CopyTextStatus::Done;
    }
    // The bound must fit the caller's room before anything is written, so FixedText never has to
    // cut the text.
    if (room == nullptr || CopyTextLength(start, end, options) > capacity) {
        return CopyTextStatus::TooLarge;
    }
    FixedText text(room, static_cast<size_t>(capacity));
    const CopyTextStatus status = BuildCopyText(start, end, options, progress, text);
    // written is set only when the whole text was built.
    if (status == CopyTextStatus::Done) {
        written = text.size();
    }
    return status;
}

template <class Text>
CopyTextStatus CEditCommands::BuildCopyText(uint64_t start, uint64_t end, const EditOptions& options,
                                            const CopyTextProgress& progress, Text& text) const {
    const uint64_t size = store.GetDataSize();
    DataWindow window;
    try {
        // The window is never larger than the data, so small data takes a small buffer.
        window.bytes.resize(static_cast<size_t>(std::min<uint64_t>(kCopyReadBytes, size)));
    } catch (const std::bad_alloc&) {
        return CopyTextStatus::NoMemory;
    }
    const int digits = AddressDigits(size, options.decimalAddress);
    const bool nameColumn = layout.SizeIndex() == kSizeSymbol && options.nameColumnChars > 0;
    const auto nameChars = static_cast<size_t>(std::max(options.nameColumnChars, 0));
    const bool hex = layout.TypeIndex() == kTypeHex;
    std::string cell;
    uint64_t reported = start;
    const uint64_t lastRow = layout.RowIndexOf(end - 1);
    for (uint64_t r = layout.RowIndexOf(start); r <= lastRow; ++r) {
        const RowInfo row = layout.Row(r);
        // Progress is asked for once a row starts at least 256 KiB past the last report, with the
        // bytes done and the total. For example, for a selection of 1048576 bytes from 0, the row
        // at 262144 reports 262144 of 1048576; a false answer aborts.
        if (progress && row.start >= reported + kCopyProgressBytes) {
            reported = row.start;
            if (!progress(std::min(row.start, end) - std::min(start, row.start), end - start)) {
                return CopyTextStatus::Aborted;
            }
        }
        const auto unit = static_cast<uint64_t>(std::max(row.unitSize, 1));
        const ValueFormatOptions format = row.FormatOf(options.format);
        const bool littleEndian = format.littleEndian != 0;
        // Unit texts show at most the first 16 bytes of a unit.
        const uint64_t shown = std::min<uint64_t>(unit, 16);
        AppendAddress(text, row.start, digits, options.decimalAddress);
        text += ' ';
        if (nameColumn) {
            // The name column starts with an extra space and pads the name to nameChars, matching
            // the bound in CopyTextLength.
            text += ' ';
            text += row.name;
            if (row.name.size() < nameChars) {
                text.append(nameChars - row.name.size(), ' ');
            }
        }
        // Hexadecimal cells, the common case, are written straight into room made for the whole row.
        const size_t hexWidth = static_cast<size_t>(2 * shown + 1);
        const size_t rowAt = text.size();
        size_t hexWritten = 0;
        if (hex) {
            // Room is made for exactly the units ShownUnits counts, the same number the bound
            // used.
            const size_t rowEnd = rowAt + static_cast<size_t>(ShownUnits(row, end, size)) * hexWidth;
            text.resize(rowEnd);
            // Room made too small is never written past.
            if (text.size() != rowEnd) {
                return CopyTextStatus::NoMemory;
            }
        }
        for (uint64_t k = 0; k < static_cast<uint64_t>(row.unitsPerRow); ++k) {
            const uint64_t unitStart = row.start + k * unit;
            // Units that run past the end of the data are not shown, so they are not copied either.
            if (unitStart >= end || unit > size - unitStart) {
                break;
            }
            // A data source that gives fewer bytes ends the row here.
            const unsigned char* bytes = WindowBytes(window, store, unitStart, shown, size);
            if (bytes == nullptr) {
                break;
            }
            if (hex) {
                char* out = &text[rowAt + hexWritten];
                // Units before the selection's start become blanks of the same width, so the
                // columns stay aligned.
                if (unitStart < start) {
                    std::fill_n(out, hexWidth, ' ');
                } else {
                    out[0] = ' ';
                    WriteHex(out + 1, bytes, static_cast<size_t>(shown), littleEndian);
                }
                hexWritten += hexWidth;
                continue;
            }
            // FormatUnit always gets a zero-filled 16-byte buffer, with only the shown bytes
            // copied from the data.
            unsigned char unitBytes[16] = {};
            std::copy_n(bytes, shown, unitBytes);
            FormatUnit(unitBytes, layout.SizeIndex(), layout.TypeIndex(), static_cast<size_t>(unit),
                       SymbolClassForSize(static_cast<size_t>(unit)), format, cell);
            if (unitStart < start) {
                // A blank cell takes the width of the formatted text plus its leading space.
                text.append(cell.size() + 1, ' ');
            } else {
                text += ' ';
                text += cell;
            }
        }
        if (hex) {
            // A data source that gave fewer bytes than asked ends the row early.
            text.resize(rowAt + hexWritten);
        }
        // Every row ends with "\r\n", the last one included.
        text += "\r\n";
    }
    return CopyTextStatus::Done;
}
