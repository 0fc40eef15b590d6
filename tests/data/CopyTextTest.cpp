/*
 * Checks CEditCommands::CopyText, CopyTextLength and CopyTextInto, which turn a byte range of a
 * CDataStore into the rows that a CRowLayout shows. The global operator new and delete are
 * replaced so that every allocation adds its usable size to a running total, and the highest total
 * is kept. PeakScope reads how far that total rose during a call. NaiveCopyText builds the
 * expected text the slow way. The tests cover every allowed layout and format option, the length
 * bound, writing into caller room, memory held by large copies, progress and stopping, the length
 * limit, and symbol elements far larger than the data.
 */
#include "FakeSymbolRows.h"

#include "data/AddressFormat.h"
#include "data/CDataStore.h"
#include "data/CEditCommands.h"
#include "data/CRowLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <vector>

// Every allocation of this test program is counted, so that a test can tell the most memory a call held at
// once beyond what was held before it.
namespace {
// Bytes held now by counted allocations, and the highest that total has reached since PeakScope
// last reset it.
std::atomic<uint64_t> g_heldBytes{0};
std::atomic<uint64_t> g_peakBytes{0};

void* CountedAllocation(size_t size) {
    // A size of 0 is allocated as 1, so each new still returns a distinct pointer.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    // The usable size is counted rather than the asked size, because that is what the release can
    // subtract. The loop raises the peak only when held is higher, and retries if another thread
    // changed it meanwhile.
    const uint64_t held = g_heldBytes += malloc_usable_size(block);
    uint64_t peak = g_peakBytes.load();
    while (held > peak && !g_peakBytes.compare_exchange_weak(peak, held)) {
    }
    return block;
}

void CountedRelease(void* block) {
    // Null is ignored, as delete of null must be.
    if (block != nullptr) {
        g_heldBytes -= malloc_usable_size(block);
        std::free(block);
    }
}
} // namespace

// Every form of new and delete goes through the same counters, so no allocation is counted on one
// side only.
void* operator new(size_t size) {
    return CountedAllocation(size);
}
void* operator new[](size_t size) {
    return CountedAllocation(size);
}
// The nothrow forms turn a failed allocation into null instead of an exception.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocation(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    CountedRelease(block);
}
void operator delete[](void* block) noexcept {
    CountedRelease(block);
}
// The sized forms ignore the size and subtract the usable size, matching what was added.
void operator delete(void* block, size_t) noexcept {
    CountedRelease(block);
}
void operator delete[](void* block, size_t) noexcept {
    CountedRelease(block);
}

namespace {

using Bytes = std::vector<unsigned char>;

// The most memory held at once, beyond what was held when it was made, since it was made.
class PeakScope {
public:
    // Resetting the peak to the current total makes Extra 0 until something more is held.
    PeakScope() : base(g_heldBytes.load()) { g_peakBytes = base; }
    uint64_t Extra() const { return g_peakBytes.load() - base; }

private:
    uint64_t base;
};

Bytes Pattern(size_t count, uint32_t seed) {
    Bytes bytes(count);
    std::mt19937 random(seed);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

// The rows as text, built the plain way: each row's bytes read whole, each unit formatted on its own. What
// CopyText must give for every layout.
std::string NaiveCopyText(const CDataStore& store, const CRowLayout& layout, uint64_t start, uint64_t end,
                          const EditOptions& options) {
    const uint64_t size = store.GetDataSize();
    // The end is clipped to the data, so an empty or reversed range gives no text.
    end = std::min(end, size);
    if (start >= end) {
        return std::string();
    }
    // The address width depends on the size of the whole data, not of the range.
    const int digits = AddressDigits(size, options.decimalAddress);
    const bool nameColumn = layout.SizeIndex() == kSizeSymbol && options.nameColumnChars > 0;
    std::string text;
    // Every row that touches the range is written, from the row of start to the row of the last
    // byte.
    for (uint64_t r = layout.RowIndexOf(start); r <= layout.RowIndexOf(end - 1); ++r) {
        RowInfo row = layout.Row(r);
        // A unit size below 1 is treated as 1.
        const uint64_t unit = static_cast<uint64_t>(std::max(row.unitSize, 1));
        Bytes rowBytes(static_cast<size_t>(row.Bytes()));
        // The row's bytes are read whole; near the end of the data, available is less than the
        // row.
        const uint64_t available = store.ReadData(row.start, rowBytes.data(), rowBytes.size());
        text += FormatAddress(row.start, digits, options.decimalAddress) + " ";
        if (nameColumn) {
            std::string name = row.name;
            // Names are padded with spaces to the column width but never cut.
            name.resize(std::max(name.size(), static_cast<size_t>(options.nameColumnChars)), ' ');
            text += " " + name;
        }
        for (uint64_t k = 0; k < static_cast<uint64_t>(row.unitsPerRow); ++k) {
            const uint64_t unitStart = row.start + k * unit;
            // A row stops at the first unit that starts at or past end, or that does not fit in
            // what was read, so a partial last unit is not shown.
            if (unitStart >= end || (k + 1) * unit > available) {
                break;
            }
            unsigned char bytes[16] = {};
            // At most 16 bytes of a unit are copied, so a wider symbol element shows only its
            // first 16.
            std::memcpy(bytes, rowBytes.data() + k * unit, std::min<uint64_t>(unit, 16));
            std::string cell;
            FormatUnit(bytes, layout.SizeIndex(), layout.TypeIndex(), unit,
                       SymbolClassForSize(static_cast<size_t>(unit)), options.format, cell);
            // Units before start are blanked to a space plus the cell's width in spaces, so the
            // later cells stay in their columns.
            text += unitStart < start ? std::string(cell.size() + 1, ' ') : " " + cell;
        }
        text += "\r\n";
    }
    return text;
}

class CopyTextTest : public ::testing::Test {
protected:
    void Fill(const Bytes& bytes) {
        // Inserts at 0 and then clears the modified flag, so each test starts from unmodified
        // data.
        ASSERT_EQ(store.InsertData(0, bytes.data(), bytes.size(), 0, 0), 1);
        store.SetModified(0);
    }

    CDataStore store;
    CRowLayout layout{kSize1Byte, kTypeHex, 20};
    CEditCommands edit{store, layout};
    EditOptions options;
};

TEST_F(CopyTextTest, EveryLayoutGivesTheRowsAsTheScreenShowsThem) {
    Fill(Pattern(1000, 7));
    FakeSymbolRows symbols;
    symbols.Add(1, 3, "tag").Add(2, 5, "words").Add(4, 9, "longs").Add(8, 3, "quads").Add(3, 2, "odd");
    // An element wider than a row's 16 bytes shows its first 16.
    symbols.rows.push_back(SymbolRow{symbols.next, 1, 40, "blob"});
    symbols.next += 40;
    struct Range {
        uint64_t start, end;
    };
    // The ranges include a single byte, one at the end, the empty range 3..3, and one running past
    // the 1000 bytes, which gets clipped.
    const Range ranges[] = {{0, 1000}, {1, 2}, {5, 77}, {17, 531}, {998, 1000}, {3, 3}, {990, 5000}};
    int compared = 0;
    for (int sizeIndex = kSize1Byte; sizeIndex <= kSizeSymbol; ++sizeIndex) {
        for (int typeIndex = kTypeBit; typeIndex <= kTypeText; ++typeIndex) {
            if (!CRowLayout::IsAllowed(sizeIndex, typeIndex)) {
                continue;
            }
            // Bit 0 of the variant turns big-endian on and bit 1 selects charSet 1. Variant 2 also
            // sets 19 decimals, and variant 3 sets decimal addresses.
            for (int variant = 0; variant < 4; ++variant) {
                layout.Set(sizeIndex, typeIndex, 20);
                layout.SetSymbols(sizeIndex == kSizeSymbol ? &symbols : nullptr);
                options.nameColumnChars = layout.NameChars();
                options.format.littleEndian = variant & 1 ? 0 : 1;
                options.format.charSet = variant & 2 ? 1 : 0;
                options.decimalAddress = variant == 3 ? 1 : 0;
                options.format.floatPrecision = variant == 2 ? 19 : 3;
                for (const Range& r : ranges) {
                    SCOPED_TRACE("size " + std::to_string(sizeIndex) + " type " + std::to_string(typeIndex) +
                                 " variant " + std::to_string(variant) + " range " + std::to_string(r.start) +
                                 ".." + std::to_string(r.end));
                    const std::string expected = NaiveCopyText(store, layout, r.start, r.end, options);
                    std::string text;
                    ASSERT_EQ(edit.CopyText(r.start, r.end, options, UINT64_MAX, CopyTextProgress(), text),
                              CopyTextStatus::Done);
                    ASSERT_EQ(text, expected);
                    const uint64_t bound = edit.CopyTextLength(r.start, r.end, options);
                    // The bound is exact except where real numbers may be wider than their cells and
                    // UTF-16 characters without a code page 932 form narrower.
                    if (typeIndex == kTypeFloat || (typeIndex == kTypeText && options.format.charSet == 1)) {
                        EXPECT_GE(bound, text.size());
                    } else {
                        EXPECT_EQ(bound, text.size());
                    }
                    // Written into room of exactly the bound, the same text; a byte less is refused
                    // untouched.
                    std::string room(static_cast<size_t>(bound) + 1, '#');
                    uint64_t written = 0;
                    ASSERT_EQ(edit.CopyTextInto(r.start, r.end, options, CopyTextProgress(), &room[0], bound,
                                                written),
                              CopyTextStatus::Done);
                    EXPECT_EQ(room.substr(0, static_cast<size_t>(written)), expected);
                    EXPECT_EQ(room.back(), '#');
                    if (bound > 0) {
                        // With one byte less room, the call refuses, writes nothing and reports 0
                        // written.
                        room.assign(static_cast<size_t>(bound), '#');
                        EXPECT_EQ(edit.CopyTextInto(r.start, r.end, options, CopyTextProgress(), &room[0],
                                                    bound - 1, written),
                                  CopyTextStatus::TooLarge);
                        EXPECT_EQ(written, 0u);
                        EXPECT_EQ(room, std::string(static_cast<size_t>(bound), '#'));
                    }
                    ++compared;
                }
            }
        }
    }
    // More than 500 combinations of layout, variant and range must be compared.
    EXPECT_GT(compared, 500);
}

TEST_F(CopyTextTest, RealCellsWiderThanTheirCellStayWithinTheBound) {
    // Values just below 1e11 are written in fixed form: with 19 decimals far wider than the 20-character
    // cell.
    const double values[] = {-99999999999.5, 1e-300, -1.5e308, 0.0 / 1.0, 12345.678};
    Bytes bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    Fill(bytes);
    layout.Set(kSize8Bytes, kTypeFloat, 20);
    options.format.floatWidth = 20;
    options.format.floatPrecision = 19;
    std::string text;
    ASSERT_EQ(edit.CopyText(0, bytes.size(), options, UINT64_MAX, CopyTextProgress(), text),
              CopyTextStatus::Done);
    EXPECT_EQ(text, NaiveCopyText(store, layout, 0, bytes.size(), options));
    EXPECT_NE(text.find("-99999999999.5000000000000000000"), std::string::npos) << text;
    // Both bounds hold even though one value's fixed form is wider than its 20-character cell.
    EXPECT_LE(text.size(), edit.CopyTextLength(0, bytes.size(), options));
    EXPECT_LE(text.capacity(), edit.CopyTextLength(0, bytes.size(), options) + 15);
}

TEST_F(CopyTextTest, ALargeSelectionTakesLittleMoreMemoryThanItsText) {
    const size_t size = 8 << 20;
    Fill(Pattern(size, 3));
    struct Case {
        int sizeIndex, typeIndex;
        bool symbols;
        uint64_t start, end;
    };
    FakeSymbolRows symbols;
    symbols.Add(4, 1000, "table").Add(2, 77, "words");
    // Decimal numbers are slower to format: fewer of them.
    const Case cases[] = {{kSize1Byte, kTypeHex, false, 1, size},
                          {kSize4Bytes, kTypeFloat, false, size - (1 << 20), size},
                          {kSize2Bytes, kTypeUnsign, false, size - (2 << 20), size},
                          {kSizeSymbol, kTypeSign, true, 1, 2 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.sizeIndex) + " type " + std::to_string(c.typeIndex));
        layout.Set(c.sizeIndex, c.typeIndex, 20);
        layout.SetSymbols(c.symbols ? &symbols : nullptr);
        options.nameColumnChars = layout.NameChars();
        std::string text;
        uint64_t extra = 0;
        {
            PeakScope peak;
            ASSERT_EQ(edit.CopyText(c.start, c.end, options, UINT64_MAX, CopyTextProgress(), text),
                      CopyTextStatus::Done);
            extra = peak.Extra();
        }
        // Every case must give more than 3 characters per byte.
        ASSERT_GT(text.size(), 3 * (c.end - c.start));
        // The text is left with spare room of at most a tenth of its size.
        EXPECT_LE(text.capacity(), text.size() + text.size() / 10);
        // The text itself, a block of the data read at a time, and nothing of the text's size besides.
        EXPECT_LE(extra, text.size() + text.size() / 10 + (256 << 10)) << "text " << text.size();
        // The last row ends in CRLF like every other row.
        EXPECT_EQ(text.compare(text.size() - 2, 2, "\r\n"), 0);
    }
}

TEST_F(CopyTextTest, TheProgressIsToldAndCanStopTheCopy) {
    const size_t size = 4 << 20;
    Fill(Pattern(size, 5));
    std::vector<uint64_t> done;
    // total is the length of the range, 4 MiB - 16 from start 16. Each done value must be greater
    // than the last and never past total.
    auto counting = [&](uint64_t d, uint64_t total) {
        EXPECT_EQ(total, size - 16);
        done.push_back(d);
        return true;
    };
    std::string text;
    ASSERT_EQ(edit.CopyText(16, size, options, UINT64_MAX, counting, text), CopyTextStatus::Done);
    ASSERT_GE(done.size(), 8u) << "a long copy reports as it goes";
    for (size_t i = 1; i < done.size(); ++i) {
        EXPECT_GT(done[i], done[i - 1]);
    }
    EXPECT_LE(done.back(), size - 16);

    int calls = 0;
    // Stops on the third report. The call returns Aborted, the old text is emptied, and its buffer
    // is given back.
    auto stopAtThird = [&](uint64_t, uint64_t) { return ++calls < 3; };
    text = "old";
    EXPECT_EQ(edit.CopyText(16, size, options, UINT64_MAX, stopAtThird, text), CopyTextStatus::Aborted);
    EXPECT_EQ(calls, 3) << "nothing more is done once told to stop";
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.capacity(), std::string().capacity()) << "the room of an abandoned text is given back";
}

TEST_F(CopyTextTest, ATextLongerThanTheLimitIsRefusedBeforeAnythingIsBuilt) {
    const size_t size = 1 << 20;
    Fill(Pattern(size, 9));
    const uint64_t length = edit.CopyTextLength(0, size, options);
    ASSERT_GT(length, 3 * size);
    std::string text = "old";
    {
        PeakScope peak;
        // One below the needed length is refused with under 4096 bytes allocated, and the old text
        // is cleared. Exactly the length is then accepted and fills it.
        EXPECT_EQ(edit.CopyText(0, size, options, length - 1, CopyTextProgress(), text),
                  CopyTextStatus::TooLarge);
        EXPECT_LT(peak.Extra(), 4096u);
    }
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(edit.CopyText(0, size, options, length, CopyTextProgress(), text), CopyTextStatus::Done);
    EXPECT_EQ(text.size(), length);
}

TEST_F(CopyTextTest, AHugeSymbolElementIsNeverReadWhole) {
    Fill(Pattern(64, 1));
    // A damaged table may claim elements of a gigabyte; only the first 16 bytes of one are ever shown, and
    // one that runs past the end of the data not at all.
    FakeSymbolRows huge;
    // One element at offset 0, while next is moved out to 2^46, far beyond the 64 bytes of data.
    huge.rows.push_back(SymbolRow{0, 1 << 16, 1 << 30, "h"});
    huge.next = uint64_t{1} << 46;
    huge.nameWidth = 1;
    layout.Set(kSizeSymbol, kTypeHex, 20);
    layout.SetSymbols(&huge);
    options.nameColumnChars = layout.NameChars();
    std::string text;
    uint64_t extra = 0;
    {
        PeakScope peak;
        // Copying the 64 bytes must allocate under 1 MiB, far less than the element's claimed
        // size.
        ASSERT_EQ(edit.CopyText(0, 64, options, UINT64_MAX, CopyTextProgress(), text), CopyTextStatus::Done);
        extra = peak.Extra();
    }
    // The row is the address, a space, then a space and the name h. No cells follow, because the
    // element does not fit in the 64 bytes read.
    EXPECT_EQ(text, "00  h\r\n");
    EXPECT_LT(extra, 1u << 20);
}

} // namespace
