#include "binding/CSymbolTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Added {
    const char* type;
    uint64_t elementSize;
    const char* name;
    uint64_t count;
    uint64_t rows;
};

// Records whose offsets and rows pass several multiples of 4 GB, some of them at once and some in the middle
// of a record: every value comes back whole, and lookups near each boundary find the right record.
TEST(CSymbolTable, ValuesPastFourGigabytesComeBackWhole) {
    const uint64_t g4 = 1ULL << 32;
    const std::vector<Added> added = {
        {"char", 1, "a", 0, 1},  {"char", 1, "big", g4 - 1, g4 / 16},
        {"short", 2, "b", 3, 1}, {"double", 8, "huge", 3 * g4, 3 * g4},
        {"H", 40, "h", 0, 5},    {"char", 1, "a", 7, 1},
    };
    CSymbolTable table;
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> rows;
    uint64_t offset = 0;
    uint64_t row = 0;
    for (const Added& a : added) {
        ASSERT_TRUE(table.Append(a.type, a.elementSize, a.name, a.count, a.rows)) << a.name;
        offsets.push_back(offset);
        rows.push_back(row);
        offset += (a.count < 1 ? 1 : a.count) * a.elementSize;
        row += a.rows;
    }
    ASSERT_EQ(table.Size(), added.size());
    EXPECT_EQ(table.EndOffset(), offset);
    EXPECT_EQ(table.EndRow(), row);
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(table.Offset(i), offsets[i]) << i;
        EXPECT_EQ(table.FirstRow(i), rows[i]) << i;
        EXPECT_EQ(table.Rows(i), added[i].rows) << i;
        EXPECT_EQ(table.Count(i), added[i].count) << i;
        EXPECT_EQ(table.ElementSize(i), added[i].elementSize) << i;
        EXPECT_EQ(table.Type(i), added[i].type) << i;
        EXPECT_EQ(table.Name(i), added[i].name) << i;
        const uint64_t span = (added[i].count < 1 ? 1 : added[i].count) * added[i].elementSize;
        for (uint64_t at : {offsets[i], offsets[i] + span / 2, offsets[i] + span - 1}) {
            EXPECT_EQ(table.RecordOfOffset(at), i) << i << " at " << at;
        }
        for (uint64_t r : {rows[i], rows[i] + added[i].rows - 1}) {
            EXPECT_EQ(table.RecordOfRow(r), i) << i << " row " << r;
        }
    }
    EXPECT_EQ(table.RecordOfOffset(offset), CSymbolTable::kNone);
    EXPECT_EQ(table.RecordOfRow(row), CSymbolTable::kNone);
    EXPECT_EQ(table.Newest("a"), 5u);
    EXPECT_EQ(table.Newest("huge"), 3u);
    EXPECT_EQ(table.Newest("none"), CSymbolTable::kNone);
    // A record that would take the offsets past 64 bits is refused and changes nothing.
    EXPECT_FALSE(table.Append("char", 1, "over", UINT64_MAX - offset + 1, 1));
    EXPECT_EQ(table.Size(), added.size());
    EXPECT_EQ(table.EndOffset(), offset);
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.EndOffset(), 0u);
    EXPECT_EQ(table.Newest("a"), CSymbolTable::kNone);
}

// A file may switch byte order between declarations any number of times: each record keeps the order it
// was declared under, including runs of one order and a switch at the first record.
TEST(CSymbolTable, EveryRecordKeepsTheByteOrderItWasDeclaredUnder) {
    const std::vector<bool> orders = {true, true, false, true, false, false, false, true, true, false};
    CSymbolTable table;
    for (size_t i = 0; i < orders.size(); ++i) {
        ASSERT_TRUE(table.Append("unsigned long", 4, "v" + std::to_string(i), 0, 1, orders[i]));
    }
    for (size_t i = 0; i < orders.size(); ++i) {
        EXPECT_EQ(table.BigEndian(i), orders[i]) << i;
    }
    // A refused record notes no change of order.
    EXPECT_FALSE(table.Append("char", 1, "over", UINT64_MAX, 1, true));
    ASSERT_TRUE(table.Append("unsigned long", 4, "after", 0, 1, false));
    EXPECT_FALSE(table.BigEndian(orders.size()));
    table.Clear();
    ASSERT_TRUE(table.Append("unsigned long", 4, "fresh", 0, 1, false));
    EXPECT_FALSE(table.BigEndian(0));
}

} // namespace
