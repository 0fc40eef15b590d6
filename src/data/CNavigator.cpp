/*
 * Works out the offsets that the jump and mark commands lead to. It takes the cursor from the
 * store's current pane and the unit size from the layout's row at the cursor. The static helpers
 * fill and parse the jump dialog's fields and clamp its target. Each target method returns false
 * and leaves target untouched when there is nowhere to go. The mark methods change the store's
 * marks through AddMark, RemoveMark and ClearMarks.
 */
#include "data/CNavigator.h"

#include "data/AddressFormat.h"
#include "data/CDataStore.h"
#include "data/CRowLayout.h"
#include "data/ValueFormat.h"
#include "data/ValueParse.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

CNavigator::CNavigator(CDataStore& store, const CRowLayout& layout) : store(store), layout(layout) {}

std::string CNavigator::InitialAddressText(uint64_t cursor, uint64_t dataSize, int decimalAddress) {
    if (decimalAddress) {
        // Decimal addresses are padded to the width that AddressDigits gives for the data size;
        // hexadecimal ones are always padded to 16 digits.
        return FormatAddress(cursor, AddressDigits(dataSize, 1), 1);
    }
    return FormatAddress(cursor, 16, 0);
}

std::string CNavigator::InitialOffsetText(int decimalAddress) {
    return decimalAddress ? "0" : "0000";
}

int CNavigator::ParseJumpField(const std::string& text, int decimalAddress, uint64_t& value) {
    unsigned char bytes[8] = {};
    int result = kParseOk;
    if (decimalAddress) {
        result = ParseIntegerText(text, sizeof bytes, false, bytes);
    } else {
        size_t count = 0;
        result = ParseHexText(text, sizeof bytes, bytes, count);
    }
    if (result != kParseOk) {
        return result;
    }
    value = 0;
    // The parsers leave the least significant byte in bytes[0]: bytes 34 12 00 … give 0x1234.
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return kParseOk;
}

uint64_t CNavigator::ClampJumpTarget(uint64_t target, uint64_t dataSize) {
    if (dataSize == 0) {
        return 0;
    }
    // A target of 250 in 100 bytes becomes 99.
    return std::min(target, dataSize - 1);
}

bool CNavigator::JumpTopTarget(uint64_t& target) const {
    if (store.GetDataSize() == 0) {
        return false;
    }
    target = 0;
    return true;
}

bool CNavigator::JumpEndTarget(uint64_t& target) const {
    uint64_t size = store.GetDataSize();
    if (size == 0) {
        return false;
    }
    target = size - 1;
    return true;
}

bool CNavigator::OffsetJump(int width, bool relative, int littleEndian, uint64_t& target) const {
    if (width != 1 && width != 2 && width != 4) {
        return false;
    }
    uint64_t size = store.GetDataSize();
    uint64_t cursor = Cursor();
    // Checking cursor > size first keeps size - cursor from wrapping; after that, all width bytes
    // must lie before the end.
    if (cursor > size || static_cast<uint64_t>(width) > size - cursor) {
        return false;
    }
    unsigned char bytes[4] = {};
    if (store.ReadData(cursor, bytes, width) != static_cast<uint64_t>(width)) {
        return false;
    }
    if (!littleEndian) {
        // Big-endian values are reversed so that bytes[0] is the least significant byte, as the
        // loop below expects. Bytes 01 02 give 0x0102 = 258 big-endian and 0x0201 = 513
        // little-endian.
        ReverseBytes(width, bytes);
    }
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    // The cursor lies below the data size and the value below 2^32, so the sum cannot wrap.
    uint64_t destination = relative ? cursor + value : value;
    if (destination >= size) {
        return false;
    }
    target = destination;
    return true;
}

uint64_t CNavigator::Cursor() const {
    return store.Pane(store.CurrentPane()).cursor;
}

uint64_t CNavigator::CursorUnitSize() const {
    int unit = layout.RowOf(Cursor()).unitSize;
    // A unit size of zero or less counts as one byte.
    return unit > 0 ? static_cast<uint64_t>(unit) : 1;
}

bool CNavigator::ToggleMark() {
    uint64_t first = Cursor();
    // The unit runs from first to last inclusive: a cursor at 0x10 in a row of 4-byte units covers
    // 0x10 to 0x13.
    uint64_t last = first + CursorUnitSize() - 1;
    std::vector<uint64_t> inside;
    for (uint64_t mark : store.Marks()) {
        if (mark >= first && mark <= last) {
            inside.push_back(mark);
        }
    }
    if (inside.empty()) {
        // With no mark inside the unit, AddMark's result is returned, so a mark the store refuses
        // reports no change.
        return store.AddMark(first);
    }
    for (uint64_t mark : inside) {
        store.RemoveMark(mark);
    }
    return true;
}

bool CNavigator::NextMark(uint64_t& target) const {
    uint64_t unitEnd = Cursor() + CursorUnitSize() - 1;
    const std::vector<uint64_t>& marks = store.Marks();
    // Takes the first mark in the store's list past the unit's last byte. If that mark lies at or
    // past the data size, the result is false; later marks are not looked at.
    auto next = std::find_if(marks.begin(), marks.end(), [&](uint64_t mark) { return mark > unitEnd; });
    if (next == marks.end() || *next >= store.GetDataSize()) {
        return false;
    }
    target = *next;
    return true;
}

bool CNavigator::PrevMark(uint64_t& target) const {
    uint64_t cursor = Cursor();
    const std::vector<uint64_t>& marks = store.Marks();
    // The search runs from the end of the list, so this is the last mark in list order below the
    // cursor.
    auto previous = std::find_if(marks.rbegin(), marks.rend(), [&](uint64_t mark) { return mark < cursor; });
    if (previous == marks.rend() || *previous >= store.GetDataSize()) {
        return false;
    }
    target = *previous;
    return true;
}

bool CNavigator::RemoveAllMarks() {
    if (store.Marks().empty()) {
        return false;
    }
    store.ClearMarks();
    return true;
}
