/*
 * Tests CKvrVMan's symbol table. While bind mode is on, RegisterVariable lays declared symbols end
 * to end from offset 0 and splits them into display rows of at most 16 bytes, which LookupRow,
 * RowOfOffset and GetNameWidth report. Dotted and indexed paths resolve against these symbols,
 * registered structs and typedefs, and are read through the CDataStore given to SetOwner,
 * following the big-endian flag. Further tests cover ordinary variables shadowing symbols, the
 * Reset, ClearSymbols and FreeVariables life cycle, data helpers that forward to the store, and
 * FindSymbol's name search.
 */
#include "binding/CKvrVMan.h"
#include "data/CDataStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One declaration to bind: count 0 declares a scalar (row name without an index), a positive count
// an array of that many elements.
struct Declaration {
    const char* type;
    const char* name;
    int64_t count;
};

// One row as LookupRow reports it: printed name, byte offset, number of elements the row covers
// and the byte size of each.
struct ExpectedRow {
    const char* name;
    uint64_t offset;
    uint64_t elements;
    uint64_t elementSize;
};

// Declares the symbols as a symbol file's "$" declarations would.
void Bind(CKvrVMan& vm, const std::vector<Declaration>& declarations) {
    // Between SetBindNext(1) and SetBindNext(0), each RegisterVariable places a symbol at the
    // table's next offset instead of creating an ordinary variable.
    vm.SetBindNext(1);
    for (const Declaration& d : declarations) {
        ASSERT_EQ(vm.RegisterVariable(d.type, d.name, d.count, 0, -1), 1) << d.name;
    }
    vm.SetBindNext(0);
}

// struct S { char x[20]; short y; };
void RegisterS(CKvrVMan& vm) {
    // S is 20 + 2 = 22 bytes with no padding, so s[1] starts at 22 in the layout cases.
    ASSERT_EQ(vm.RegisterStruct("S"), 1);
    ASSERT_EQ(vm.AddStructMember("S", "char", "x", 20), 1);
    ASSERT_EQ(vm.AddStructMember("S", "short", "y", 0), 1);
}

// struct P { short a; char b[3]; };  struct Q { char t; P p[2]; double d; };
void RegisterQ(CKvrVMan& vm) {
    // P is registered first so that Q's member p can name it; P packs to 2 + 3 = 5 bytes and Q to
    // 1 + 2×5 + 8 = 19, with no alignment padding.
    ASSERT_EQ(vm.RegisterStruct("P"), 1);
    ASSERT_EQ(vm.AddStructMember("P", "short", "a", 0), 1);
    ASSERT_EQ(vm.AddStructMember("P", "char", "b", 3), 1);
    ASSERT_EQ(vm.RegisterStruct("Q"), 1);
    ASSERT_EQ(vm.AddStructMember("Q", "char", "t", 0), 1);
    ASSERT_EQ(vm.AddStructMember("Q", "P", "p", 2), 1);
    ASSERT_EQ(vm.AddStructMember("Q", "double", "d", 0), 1);
}

// Data whose byte i holds the value i.
void FillCounting(CDataStore& store, uint64_t size) {
    // Byte i holds i mod 256, so reading offset 300 gives 44.
    std::vector<unsigned char> bytes(size);
    for (uint64_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    ASSERT_EQ(store.InsertData(0, bytes.data(), size, 0, 0), 1);
}

// withStructs registers S, P and Q before binding; nextOffset is the total bytes declared and
// nameWidth the length of the longest row name.
struct LayoutCase {
    const char* label;
    bool withStructs;
    std::vector<Declaration> declarations;
    std::vector<ExpectedRow> rows;
    uint64_t nextOffset;
    uint64_t nameWidth;
};

class SymbolLayout : public testing::TestWithParam<LayoutCase> {};

// Also checks that LookupRow refuses the index one past the last row.
TEST_P(SymbolLayout, RowsNamesOffsetsAndWidth) {
    const LayoutCase& c = GetParam();
    CKvrVMan vm;
    if (c.withStructs) {
        RegisterS(vm);
        RegisterQ(vm);
    }
    Bind(vm, c.declarations);
    EXPECT_EQ(vm.GetNextOffset(), c.nextOffset);
    EXPECT_EQ(vm.GetNameWidth(), c.nameWidth);
    ASSERT_EQ(vm.GetSymbolRows(), c.rows.size());
    for (size_t r = 0; r < c.rows.size(); ++r) {
        SymbolRow row;
        ASSERT_TRUE(vm.LookupRow(r, row)) << r;
        EXPECT_EQ(row.name, c.rows[r].name) << r;
        EXPECT_EQ(row.offset, c.rows[r].offset) << r;
        EXPECT_EQ(row.elements, c.rows[r].elements) << r;
        EXPECT_EQ(row.elementSize, c.rows[r].elementSize) << r;
    }
    SymbolRow none;
    EXPECT_FALSE(vm.LookupRow(c.rows.size(), none));
}

// Worked rows: char d[100] makes six rows of 16 and one of 4 (6×16 + 4 = 100); double v[5] holds 2
// elements per 16-byte row, giving 2, 2, 1; each struct member starts its own row, so S's x[20]
// splits 16 + 4 before y. The width is the longest name, e.g. "q.p[0].b[0]" is 11 characters.
// Pointers count as 8-byte basic types whatever they point to.
INSTANTIATE_TEST_SUITE_P(
    CKvrVMan, SymbolLayout,
    testing::Values(LayoutCase{"ScalarAndArray",
                               false,
                               {{"char", "a", 0}, {"short", "b", 3}},
                               {{"a", 0, 1, 1}, {"b[0]", 1, 3, 2}},
                               7,
                               4},
                    LayoutCase{"CharArrayOf100",
                               false,
                               {{"char", "d", 100}},
                               {{"d[0]", 0, 16, 1},
                                {"d[16]", 16, 16, 1},
                                {"d[32]", 32, 16, 1},
                                {"d[48]", 48, 16, 1},
                                {"d[64]", 64, 16, 1},
                                {"d[80]", 80, 16, 1},
                                {"d[96]", 96, 4, 1}},
                               100,
                               5},
                    LayoutCase{"DoubleArrayOf5",
                               false,
                               {{"double", "v", 5}},
                               {{"v[0]", 0, 2, 8}, {"v[2]", 16, 2, 8}, {"v[4]", 32, 1, 8}},
                               40,
                               4},
                    LayoutCase{"StructArray",
                               true,
                               {{"S", "s", 2}},
                               {{"s[0].x[0]", 0, 16, 1},
                                {"s[0].x[16]", 16, 4, 1},
                                {"s[0].y", 20, 1, 2},
                                {"s[1].x[0]", 22, 16, 1},
                                {"s[1].x[16]", 38, 4, 1},
                                {"s[1].y", 42, 1, 2}},
                               44,
                               10},
                    LayoutCase{"NestedStructScalar",
                               true,
                               {{"char", "pre", 0}, {"Q", "q", 0}},
                               {{"pre", 0, 1, 1},
                                {"q.t", 1, 1, 1},
                                {"q.p[0].a", 2, 1, 2},
                                {"q.p[0].b[0]", 4, 3, 1},
                                {"q.p[1].a", 7, 1, 2},
                                {"q.p[1].b[0]", 9, 3, 1},
                                {"q.d", 12, 1, 8}},
                               20,
                               11},
                    LayoutCase{"PointerIsAnEightByteBasicType",
                               true,
                               {{"S*", "ps", 3}, {"char*", "pc", 0}},
                               {{"ps[0]", 0, 2, 8}, {"ps[2]", 16, 1, 8}, {"pc", 24, 1, 8}},
                               32,
                               5}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.label); });

// Every byte of the declared range lies on the row RowOfOffset names, read in any order.
TEST(CKvrVMan, RowOfOffsetAgreesWithLookupRowForEveryByte) {
    // Five symbols of scalar, struct array, double array, nested struct array and long char array,
    // so rows of every shape are crossed.
    CKvrVMan vm;
    RegisterS(vm);
    RegisterQ(vm);
    Bind(vm, {{"char", "a", 0}, {"S", "s", 2}, {"double", "v", 5}, {"Q", "q", 3}, {"char", "d", 100}});
    const uint64_t end = vm.GetNextOffset();
    // 1 (a) + 2×22 (s) + 5×8 (v) + 3×19 (q) + 100 (d) = 242 bytes.
    ASSERT_EQ(end, 1u + 44 + 40 + 57 + 100);
    int64_t previous = 0;
    // Walks offsets from the last byte down to 0, so lookups never start near row 0 and each row's
    // range is checked for containing the offset.
    for (uint64_t back = 0; back < end; ++back) {
        const uint64_t a = end - 1 - back;
        const int64_t r = vm.RowOfOffset(a);
        ASSERT_GE(r, 0) << a;
        SymbolRow row;
        ASSERT_TRUE(vm.LookupRow(static_cast<uint64_t>(r), row)) << a;
        EXPECT_LE(row.offset, a) << a;
        EXPECT_LT(a, row.offset + row.elements * row.elementSize) << a;
        if (back > 0) {
            // As the offset falls the row index must never rise, i.e. rows are ordered by offset.
            EXPECT_LE(r, previous) << a;
        }
        previous = r;
    }
    // The first offset past the table and anything beyond it belong to no row.
    EXPECT_EQ(vm.RowOfOffset(end), -1);
    EXPECT_EQ(vm.RowOfOffset(end + 1000), -1);
}

TEST(CKvrVMan, RowOfOffsetCases) {
    CKvrVMan vm;
    RegisterS(vm);
    Bind(vm, {{"char", "a", 0}, {"short", "b", 3}, {"S", "s", 2}});
    // Layout: a at 0 is row 0, b 1..6 row 1, then s[0].x[0] 7..22, s[0].x[16] 23..26, s[0].y
    // 27..28, s[1].x[0] 29..44, s[1].x[16] 45..48, s[1].y 49..50; offset 51 is past the end.
    const struct {
        uint64_t offset;
        int64_t row;
    } cases[] = {{0, 0},  {1, 1},  {6, 1},  {7, 2},  {22, 2}, {23, 3}, {26, 3},
                 {27, 4}, {28, 4}, {29, 5}, {45, 6}, {50, 7}, {51, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(vm.RowOfOffset(c.offset), c.row) << c.offset;
    }
}

// Rows looked up out of order (backwards, jumps) give what a fresh table gives row by row.
TEST(CKvrVMan, RowLookupIsIndependentOfTheOrderOfLookups) {
    CKvrVMan vm;
    RegisterS(vm);
    std::vector<Declaration> many;
    std::vector<std::string> names;
    // Reserving up front keeps the strings from moving, so the c_str pointers stored in the
    // declarations stay valid while more names are pushed.
    names.reserve(300);
    for (int i = 0; i < 300; ++i) {
        names.push_back("f" + std::to_string(i));
    }
    for (int i = 0; i < 300; ++i) {
        static const char* types[] = {"char", "S", "double", "short"};
        // Counts cycle 0, 7, 14 and types cycle four ways, mixing scalars, short arrays and
        // two-row char arrays.
        many.push_back({types[i % 4], names[static_cast<size_t>(i)].c_str(), (i % 3) * 7});
    }
    Bind(vm, many);
    const uint64_t rows = vm.GetSymbolRows();
    std::vector<SymbolRow> forward(rows);
    for (uint64_t r = 0; r < rows; ++r) {
        ASSERT_TRUE(vm.LookupRow(r, forward[r]));
    }
    // A second, identical table whose rows are first asked for out of order, compared with rows
    // the first table produced in order.
    CKvrVMan fresh;
    RegisterS(fresh);
    Bind(fresh, many);
    uint64_t r = 0;
    for (uint64_t step = 0; step < 3 * rows; ++step) {
        // The recurrence jumps around the rows in no fixed order for three times the row count.
        r = (r * 7919 + 104729) % rows;
        SymbolRow row;
        ASSERT_TRUE(fresh.LookupRow(r, row));
        EXPECT_EQ(row.name, forward[r].name) << r;
        EXPECT_EQ(row.offset, forward[r].offset) << r;
        EXPECT_EQ(row.elements, forward[r].elements) << r;
    }
}

TEST(CKvrVMan, RecordsArePackedInDeclarationOrder) {
    CKvrVMan vm;
    Bind(vm, {{"char", "a", 0}, {"short", "b", 3}});
    ASSERT_EQ(vm.SymbolCount(), 2u);
    // previous holds the index of the preceding record (-1 for the first), rows the number of
    // display rows, count the declared count as given.
    const CKvrVMan::Record a = vm.SymbolAt(0);
    const CKvrVMan::Record b = vm.SymbolAt(1);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.previous, -1);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.rows, 1u);
    EXPECT_EQ(a.elementSize, 1u);
    EXPECT_EQ(a.type, "char");
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(b.offset, 1u);
    EXPECT_EQ(b.previous, 0);
    EXPECT_EQ(b.count, 3u);
    EXPECT_EQ(b.elementSize, 2u);
    EXPECT_EQ(b.rows, 1u);
    EXPECT_EQ(b.type, "short");
    EXPECT_EQ(b.name, "b");
    EXPECT_TRUE(vm.IsValid());
}

TEST(CKvrVMan, WithoutBindNextDeclarationsAreOrdinaryVariables) {
    CKvrVMan vm;
    // Without bind mode a duplicate ordinary variable is refused, nothing enters the symbol table
    // and SetNumber reports the 4 bytes of an int.
    ASSERT_EQ(vm.RegisterVariable("int", "x", 0, 0, -1), 1);
    EXPECT_EQ(vm.RegisterVariable("int", "x", 0, 0, -1), 0);
    EXPECT_EQ(vm.VariableCount(), 1u);
    EXPECT_EQ(vm.SymbolCount(), 0u);
    EXPECT_EQ(vm.GetNextOffset(), 0u);
    ASSERT_EQ(vm.SetNumber("x", 1234), 4);
    int32_t value = 0;
    EXPECT_EQ(vm.ReadVariable("x", &value, sizeof value), 4);
    EXPECT_EQ(value, 1234);
    SymbolRow row;
    // With no symbols there is no row 0 and no row owns offset 0.
    EXPECT_FALSE(vm.LookupRow(0, row));
    EXPECT_EQ(vm.RowOfOffset(0), -1);
}

TEST(CKvrVMan, TypedefIsResolvedOneStep) {
    CKvrVMan vm;
    // B2 names BYTE, which names unsigned char; the bound record stores the final base type.
    ASSERT_EQ(vm.AddTypedef("BYTE", "unsigned char"), 1);
    ASSERT_EQ(vm.AddTypedef("B2", "BYTE"), 1);
    Bind(vm, {{"B2", "b", 2}});
    EXPECT_EQ(vm.SymbolAt(0).type, "unsigned char");
    EXPECT_EQ(vm.GetVariableType("b[1]"), "unsigned char");
}

TEST(CKvrVMan, StringVariableSuppliesTheSymbolName) {
    CKvrVMan vm;
    ASSERT_EQ(vm.RegisterVariable("string", "nm", 0, 0, -1), 1);
    ASSERT_EQ(vm.SetString("nm", "header"), 1);
    // Binding the name of a string variable takes the string's contents as the symbol's name, so
    // the symbol is found as "header".
    Bind(vm, {{"int", "nm", 0}});
    EXPECT_EQ(vm.SymbolAt(0).name, "header");
    EXPECT_EQ(vm.GetVariableType("header"), "int");
    // A string variable holding nothing would give a nameless symbol: refused.
    ASSERT_EQ(vm.SetString("nm", ""), 1);
    vm.SetBindNext(1);
    EXPECT_EQ(vm.RegisterVariable("int", "nm", 0, 0, -1), 0);
}

TEST(CKvrVMan, RefusedDeclarationsLeaveTheTableUnchanged) {
    CKvrVMan vm;
    // A struct with no members, to be refused as a declared type.
    ASSERT_EQ(vm.RegisterStruct("Empty"), 1);
    Bind(vm, {{"short", "keep", 1}});
    const struct {
        const char* type;
        const char* name;
        int64_t count;
    } refused[] = {
        {"", "a", 0},
        {"int", "", 0},
        {"void", "v", 0},
        {"nosuch", "n", 0},
        {"int", "neg", -1},
        {"Empty", "e", 0},
        {"double", "huge", 1LL << 61},
    };
    // Refused in order: empty type, empty name, void, unknown type, negative count, a member-less
    // struct, and 2^61 doubles whose byte size of 2^64 overflows 64 bits.
    vm.SetBindNext(1);
    for (const auto& r : refused) {
        EXPECT_EQ(vm.RegisterVariable(r.type, r.name, r.count, 0, -1), 0) << r.name;
    }
    // Only "keep" remains: count 1 gives one 2-byte row named "keep[0]", 7 characters wide.
    EXPECT_EQ(vm.SymbolCount(), 1u);
    EXPECT_EQ(vm.GetNextOffset(), 2u);
    EXPECT_EQ(vm.GetSymbolRows(), 1u);
    EXPECT_EQ(vm.GetNameWidth(), 7u);
    EXPECT_EQ(vm.SymbolAt(0).name, "keep");
    EXPECT_EQ(vm.SymbolAt(0).count, 1u);
    // Refused declarations also do not fall back to ordinary variables.
    EXPECT_EQ(vm.VariableCount(), 0u);
}

TEST(CKvrVMan, OffsetsBeyond32BitsAreStoredAndOverflowIsRefused) {
    CKvrVMan vm;
    const uint64_t big = 5000000000ULL;
    Bind(vm, {{"char", "big", static_cast<int64_t>(big)}, {"short", "after", 0}});
    EXPECT_EQ(vm.SymbolAt(1).offset, big);
    // 5,000,000,000 / 16 is exactly 312,500,000 rows, so "after" is row 312,500,000 and the row
    // before it starts 16 bytes earlier.
    const uint64_t bigRows = (big + 15) / 16;
    EXPECT_EQ(vm.GetSymbolRows(), bigRows + 1);
    SymbolRow row;
    ASSERT_TRUE(vm.LookupRow(bigRows, row));
    EXPECT_EQ(row.name, "after");
    EXPECT_EQ(row.offset, big);
    ASSERT_TRUE(vm.LookupRow(bigRows - 1, row));
    EXPECT_EQ(row.offset, big - 16);
    EXPECT_EQ(vm.RowOfOffset(big), static_cast<int64_t>(bigRows));
    EXPECT_EQ(vm.RowOfOffset(big - 1), static_cast<int64_t>(bigRows - 1));
    vm.SetBindNext(1);
    // c starts at 5,000,000,002 and INT64_MAX more bytes still fit under 2^64; adding d would pass
    // 2^64, so it is refused and the count stays 3.
    EXPECT_EQ(vm.RegisterVariable("char", "c", INT64_MAX, 0, -1), 1);
    EXPECT_EQ(vm.RegisterVariable("char", "d", INT64_MAX, 0, -1), 0);
    EXPECT_EQ(vm.SymbolCount(), 3u);
}

// ---- path resolution and reads ----

struct PathCase {
    const char* path;
    const char* type; // "" when the path does not resolve
    // Expected bytes of the read, empty when the path fails.
    std::vector<unsigned char> bytes;
};

TEST(CKvrVMan, PathResolutionOverTheData) {
    CDataStore store;
    FillCounting(store, 200);
    CKvrVMan vm;
    vm.SetOwner(&store);
    RegisterS(vm);
    RegisterQ(vm);
    Bind(vm, {{"S", "s", 2}, {"Q", "q", 0}});
    // s occupies 0..43 and q 44..62. s[1].y is 22 + 20 = 42; q.p[1].b[2] is 44 + 1 + 5 + 2 + 2 =
    // 54; q.d is 44 + 1 + 10 = 55. Spaces around brackets and dots are ignored, a missing index
    // means element 0, and indexes past the count, non-numeric, negative, on scalars or members of
    // scalars fail.
    const PathCase cases[] = {
        {"s[1].x[3]", "char", {25}},
        {"s[1].y", "short", {42, 43}},
        {"s [1] . y", "short", {42, 43}},
        {" s[0]. x [19] ", "char", {19}},
        {"s.y", "short", {20, 21}},
        {"s[1]", "S", {22, 23, 24, 25}},
        {"q.p[1].b[2]", "char", {44 + 10}},
        {"q.d", "double", {55, 56, 57, 58, 59, 60, 61, 62}},
        {"q.p", "P", {45, 46, 47, 48, 49}},
        {"s[2].y", "", {}},
        {"s[i].y", "", {}},
        {"s[0].x[20]", "", {}},
        {"s[0].z", "", {}},
        {"s[0].y.z", "", {}},
        {"s[0].y[1]", "", {}},
        {"q.t[1]", "", {}},
        {"nosuch", "", {}},
        {"", "", {}},
        {"s[-1].y", "", {}},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(vm.GetVariableType(c.path), c.type) << c.path;
        unsigned char buffer[8];
        std::memset(buffer, 0xEE, sizeof buffer);
        // A failing path gets the full 8 bytes to show nothing is returned; otherwise capacity
        // equals the expected length, so whole-struct reads s[1] and q.p stop at 4 and 5 bytes.
        const int64_t capacity =
            c.bytes.empty() ? 8 : static_cast<int64_t>(std::min<size_t>(c.bytes.size(), 8));
        const int64_t got = vm.ReadVariable(c.path, buffer, capacity);
        ASSERT_EQ(got, static_cast<int64_t>(c.bytes.size())) << c.path;
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + got), c.bytes) << c.path;
    }
}

TEST(CKvrVMan, ReadVariableReadsOnlyTheElementAndReversesUnderBigEndian) {
    CDataStore store;
    FillCounting(store, 64);
    CKvrVMan vm;
    vm.SetOwner(&store);
    RegisterS(vm);
    // Offsets: c at 0, h 1..4, s 5..26.
    Bind(vm, {{"char", "c", 0}, {"short", "h", 2}, {"S", "s", 0}});
    unsigned char buffer[32];
    // A whole struct fills as much of the buffer as it takes, no more.
    std::memset(buffer, 0xEE, sizeof buffer);
    // Reading all of S returns its 22 bytes, 5..26, and leaves buffer[22] untouched; a smaller
    // capacity caps the count.
    EXPECT_EQ(vm.ReadVariable("s", buffer, sizeof buffer), 22);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[21], 26);
    EXPECT_EQ(buffer[22], 0xEE);
    EXPECT_EQ(vm.ReadVariable("s", buffer, 3), 3);

    // Under big-endian each element's bytes are reversed: h[1] at 3..4 reads 4, 3, while a
    // one-byte char is unchanged.
    vm.SetBigEndian(1);
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(vm.ReadVariable("c", buffer, 8), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0xEE);
    EXPECT_EQ(vm.ReadVariable("h[1]", buffer, 8), 2);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 3);

    vm.SetBigEndian(0);
    EXPECT_EQ(vm.ReadVariable("h[1]", buffer, 8), 2);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 4);
}

TEST(CKvrVMan, SameNameTwiceTheNewerWinsAndBothKeepTheirRows) {
    CDataStore store;
    FillCounting(store, 16);
    CKvrVMan vm;
    vm.SetOwner(&store);
    // Offsets: char a at 0, short a at 1..2, z at 3; the name resolves to the newer short.
    Bind(vm, {{"char", "a", 0}, {"short", "a", 0}, {"char", "z", 0}});
    EXPECT_EQ(vm.GetVariableType("a"), "short");
    unsigned char buffer[2] = {0, 0};
    EXPECT_EQ(vm.ReadVariable("a", buffer, 2), 2);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 2);
    ASSERT_EQ(vm.GetSymbolRows(), 3u);
    SymbolRow row;
    ASSERT_TRUE(vm.LookupRow(0, row));
    EXPECT_EQ(row.name, "a");
    EXPECT_EQ(row.elementSize, 1u);
    ASSERT_TRUE(vm.LookupRow(1, row));
    EXPECT_EQ(row.name, "a");
    EXPECT_EQ(row.elementSize, 2u);
}

// Names are looked up between declarations while the table grows past several sizes of its name index, and
// names come back: each lookup finds the newest record of the name declared so far.
TEST(CKvrVMan, NamesResolveToTheNewestRecordWhileTheTableGrows) {
    constexpr int kRecords = 3000;
    constexpr int kNames = 700;
    const char* types[] = {"char", "short", "int"};
    const int sizes[] = {1, 2, 4};
    CDataStore store;
    FillCounting(store, 4 * kRecords);
    CKvrVMan vm;
    vm.SetOwner(&store);
    std::vector<int> newest(kNames, -1);
    std::vector<uint64_t> offsets;
    uint64_t offset = 0;
    // Record k names n(k mod 700) with a type cycling char, short, int, so every name returns
    // several times with changing types.
    for (int k = 0; k < kRecords; ++k) {
        const std::string name = "n" + std::to_string(k % kNames);
        vm.SetBindNext(1);
        ASSERT_EQ(vm.RegisterVariable(types[k % 3], name, 0, 0, -1), 1);
        vm.SetBindNext(0);
        newest[static_cast<size_t>(k % kNames)] = k;
        offsets.push_back(offset);
        offset += static_cast<uint64_t>(sizes[k % 3]);
        // Checks run after every 37th record and after the last one.
        if (k % 37 != 0 && k != kRecords - 1) {
            continue;
        }
        // Probes the first and last names, the one just declared and one spread by k; names not
        // yet declared must resolve to nothing.
        for (int j : {0, k % kNames, (k * 13 + 5) % kNames, kNames - 1}) {
            const std::string asked = "n" + std::to_string(j);
            const int record = newest[static_cast<size_t>(j)];
            if (record < 0) {
                EXPECT_EQ(vm.GetVariableType(asked), "") << asked << " after " << k;
                continue;
            }
            ASSERT_EQ(vm.GetVariableType(asked), types[record % 3]) << asked << " after " << k;
            unsigned char first = 0;
            ASSERT_EQ(vm.ReadVariable(asked, &first, 1), 1);
            // With counting data the first byte read equals the low byte of that record's offset.
            EXPECT_EQ(first, static_cast<unsigned char>(offsets[static_cast<size_t>(record)])) << asked;
        }
    }
    EXPECT_EQ(vm.GetVariableType("n700"), "");
    EXPECT_EQ(vm.SymbolCount(), static_cast<size_t>(kRecords));
}

TEST(CKvrVMan, OrdinaryVariablesShadowSymbols) {
    CDataStore store;
    FillCounting(store, 16);
    CKvrVMan vm;
    vm.SetOwner(&store);
    Bind(vm, {{"short", "v", 0}});
    // An ordinary int v registered after the symbol v wins both type lookup and reads.
    ASSERT_EQ(vm.RegisterVariable("int", "v", 0, 0, -1), 1);
    ASSERT_EQ(vm.SetNumber("v", 77), 4);
    EXPECT_EQ(vm.GetVariableType("v"), "int");
    int32_t value = 0;
    EXPECT_EQ(vm.ReadVariable("v", &value, 4), 4);
    EXPECT_EQ(value, 77);
}

TEST(CKvrVMan, ResolvedPathsFollowTheTableTheTypesAndTheData) {
    CDataStore store;
    FillCounting(store, 64);
    CKvrVMan vm;
    vm.SetOwner(&store);
    unsigned char buffer[4] = {};
    auto read = [&](const char* path, int64_t n) {
        std::memset(buffer, 0xEE, sizeof buffer);
        return vm.ReadVariable(path, buffer, n);
    };
    Bind(vm, {{"short", "h", 2}});
    // h is short[2] at 0, so h[1] sits at offset 2.
    ASSERT_EQ(read("h[1]", 2), 2);
    EXPECT_EQ(buffer[0], 2);
    // The same path again reads the data again.
    const unsigned char changed = 0xAA;
    // Changing the store under the same path must show in the next read.
    ASSERT_EQ(store.WriteData(2, &changed, 1, 0, 0), 1u);
    ASSERT_EQ(read("h[1]", 2), 2);
    EXPECT_EQ(buffer[0], 0xAA);
    // A newer symbol of the name takes the path over.
    Bind(vm, {{"char", "h", 0}});
    EXPECT_EQ(vm.GetVariableType("h"), "char");
    ASSERT_EQ(read("h", 2), 1);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(read("h[1]", 2), 0);
    // A new table: the name lies elsewhere.
    vm.ClearSymbols();
    EXPECT_EQ(read("h", 2), 0);
    // After ClearSymbols offsets restart at 0, so h now follows the 8 pad bytes.
    Bind(vm, {{"char", "pad", 8}, {"short", "h", 0}});
    ASSERT_EQ(read("h", 2), 2);
    EXPECT_EQ(buffer[0], 8);
    // New types: a member lies elsewhere.
    vm.Reset();
    RegisterS(vm);
    Bind(vm, {{"S", "s", 0}});
    ASSERT_EQ(read("s.y", 2), 2);
    EXPECT_EQ(buffer[0], 20);
    vm.Reset();
    ASSERT_EQ(vm.RegisterStruct("S"), 1);
    ASSERT_EQ(vm.AddStructMember("S", "char", "x", 2), 1);
    ASSERT_EQ(vm.AddStructMember("S", "short", "y", 0), 1);
    Bind(vm, {{"S", "s", 0}});
    ASSERT_EQ(read("s.y", 2), 2);
    // With x shrunk to 2 bytes, s.y sits at 2, where the store still holds 0xAA, and byte 3
    // follows.
    EXPECT_EQ(buffer[0], 0xAA) << "the byte written above";
    EXPECT_EQ(buffer[1], 3);
}

TEST(CKvrVMan, SymbolsPastTheEndOfTheDataReadShort) {
    CDataStore store;
    FillCounting(store, 5);
    CKvrVMan vm;
    vm.SetOwner(&store);
    // Offsets: a 0..2, x 3..6, y 7..10 against 5 bytes of data, so x reads 2 bytes and y none,
    // though y's type still resolves.
    Bind(vm, {{"char", "a", 3}, {"int", "x", 0}, {"int", "y", 0}});
    unsigned char buffer[4];
    EXPECT_EQ(vm.ReadVariable("x", buffer, 4), 2);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 4);
    EXPECT_EQ(vm.ReadVariable("y", buffer, 4), 0);
    EXPECT_EQ(vm.GetVariableType("y"), "int");
}

TEST(CKvrVMan, WithoutOwnerNothingIsReadOrChanged) {
    CKvrVMan vm;
    // With no owner set, reads, edits, size, cursor and marks all give zero or false.
    Bind(vm, {{"int", "x", 0}});
    unsigned char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(vm.GetVariableType("x"), "int");
    EXPECT_EQ(vm.ReadVariable("x", bytes, 4), 0);
    EXPECT_EQ(vm.ReadBytes(0, bytes, 4, false), 0u);
    EXPECT_EQ(vm.WriteBytes(0, bytes, 4), 0u);
    EXPECT_EQ(vm.InsertBytes(0, bytes, 4), 0);
    EXPECT_EQ(vm.DeleteBytes(0, 1), 0);
    EXPECT_EQ(vm.DataSize(), 0u);
    EXPECT_EQ(vm.CursorOffset(), 0u);
    EXPECT_FALSE(vm.AddMark(0));
}

TEST(CKvrVMan, DataHelpersGoThroughTheStoreOneUndoStepEach) {
    CDataStore store;
    FillCounting(store, 8);
    CKvrVMan vm;
    vm.SetOwner(&store);
    const unsigned char ab[2] = {0xAA, 0xBB};
    // Trace: write gives 0 AA BB 3..7; insert at 0 gives AA BB 0 AA BB 3 4 5 6 7; deleting index 9
    // drops the 7, leaving 9 bytes.
    EXPECT_EQ(vm.WriteBytes(1, ab, 2), 2u);
    EXPECT_EQ(vm.InsertBytes(0, ab, 2), 1);
    EXPECT_EQ(vm.DeleteBytes(9, 1), 1);
    EXPECT_EQ(vm.DataSize(), 9u);
    unsigned char out[4];
    EXPECT_EQ(vm.ReadBytes(0, out, 4, true), 4u);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0xAA, 0xBB, 0, 0xAA}));
    vm.SetBigEndian(1);
    // Under big-endian, false leaves the block as stored and true reverses the whole block read:
    // AA BB 0 AA becomes AA 0 BB AA.
    EXPECT_EQ(vm.ReadBytes(0, out, 4, false), 4u);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(vm.ReadBytes(0, out, 4, true), 4u);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0xAA, 0, 0xBB, 0xAA}));
    // Only offsets 7 and 8 exist, so 2 bytes come back, reversed to 6, 5.
    EXPECT_EQ(vm.ReadBytes(7, out, 4, true), 2u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 5);

    // Three changes, three undo steps back to the original bytes.
    uint64_t last = 0;
    for (int step = 0; step < 3; ++step) {
        // last is passed to each Undo; its value is not checked here.
        ASSERT_TRUE(store.Undo(last)) << step;
    }
    EXPECT_FALSE(store.CanUndo());
    EXPECT_EQ(vm.DataSize(), 8u);
    vm.SetBigEndian(0);
    EXPECT_EQ(vm.ReadBytes(0, out, 4, true), 4u);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0, 1, 2, 3}));

    // CursorOffset follows the store's current pane.
    store.Pane(1).cursor = 5;
    store.SetCurrentPane(1);
    EXPECT_EQ(vm.CursorOffset(), 5u);
    store.SetCurrentPane(0);
    EXPECT_EQ(vm.CursorOffset(), store.Pane(0).cursor);
    EXPECT_TRUE(vm.AddMark(3));
    // A second mark at the same offset is refused and the mark list keeps one entry.
    EXPECT_FALSE(vm.AddMark(3));
    EXPECT_EQ(store.Marks(), std::vector<uint64_t>{3});
}

// ---- life cycle ----

TEST(CKvrVMan, ResetClearsEverything) {
    CKvrVMan vm;
    RegisterS(vm);
    ASSERT_EQ(vm.AddTypedef("BYTE", "unsigned char"), 1);
    ASSERT_EQ(vm.RegisterVariable("S", "v", 0, 0, -1), 1);
    Bind(vm, {{"S", "s", 0}});
    vm.SetBigEndian(1);
    vm.Reset();
    EXPECT_EQ(vm.IsBigEndian(), 0);
    EXPECT_EQ(vm.SymbolCount(), 0u);
    EXPECT_EQ(vm.GetSymbolRows(), 0u);
    EXPECT_EQ(vm.GetNextOffset(), 0u);
    EXPECT_EQ(vm.GetNameWidth(), 0u);
    EXPECT_FALSE(vm.IsValid());
    EXPECT_EQ(vm.VariableCount(), 0u);
    EXPECT_EQ(vm.StructCount(), 0u);
    std::string target;
    EXPECT_FALSE(vm.TypedefTarget("BYTE", target));
    // The user typedef BYTE is gone, yet TypedefCount is not zero after Reset.
    EXPECT_EQ(vm.TypedefCount(), 24u);
    EXPECT_EQ(vm.GetVariableType("s"), "");
    // A new table starts from offset 0 again.
    Bind(vm, {{"int", "n", 0}});
    EXPECT_EQ(vm.SymbolAt(0).offset, 0u);
    EXPECT_EQ(vm.SymbolAt(0).previous, -1);
}

TEST(CKvrVMan, ClearSymbolsKeepsVariablesByteOrderAndTheStructsTheyUse) {
    CKvrVMan vm;
    RegisterS(vm);
    RegisterQ(vm);
    ASSERT_EQ(vm.RegisterStruct("Unused"), 1);
    ASSERT_EQ(vm.AddStructMember("Unused", "int", "i", 0), 1);
    ASSERT_EQ(vm.AddTypedef("BYTE", "unsigned char"), 1);
    Bind(vm, {{"S", "s", 0}, {"Unused", "u", 0}});
    // A macro variable of struct Q (which holds P).
    ASSERT_EQ(vm.RegisterVariable("Q", "mq", 0, 0, -1), 1);
    // SetNumber on a short member reports the 2 bytes written.
    ASSERT_EQ(vm.SetNumber("mq.p[1].a", 513), 2);
    vm.SetBigEndian(1);

    vm.ClearSymbols();
    EXPECT_EQ(vm.SymbolCount(), 0u);
    EXPECT_EQ(vm.GetSymbolRows(), 0u);
    EXPECT_EQ(vm.GetNextOffset(), 0u);
    EXPECT_EQ(vm.IsBigEndian(), 1);
    std::string target;
    EXPECT_FALSE(vm.TypedefTarget("BYTE", target));
    // Structs no variable uses, and user typedefs, are dropped; Q and P stay.
    EXPECT_EQ(vm.FindStruct("S"), nullptr);
    EXPECT_EQ(vm.FindStruct("Unused"), nullptr);
    ASSERT_NE(vm.FindStruct("Q"), nullptr);
    ASSERT_NE(vm.FindStruct("P"), nullptr);
    // The variable still resolves through its layout, and that layout cannot be redefined under it.
    EXPECT_EQ(vm.GetVariableType("mq.p[1].a"), "short");
    int16_t value = 0;
    EXPECT_EQ(vm.ReadVariable("mq.p[1].a", &value, 2), 2);
    EXPECT_EQ(value, 513);
    // Q cannot be re-registered while mq depends on it, but the dropped S can.
    EXPECT_EQ(vm.RegisterStruct("Q"), 0);
    EXPECT_EQ(vm.RegisterStruct("S"), 1);

    // Once the variables are gone, the next clear removes the structs too.
    vm.FreeVariables();
    vm.ClearSymbols();
    EXPECT_EQ(vm.StructCount(), 0u);
}

TEST(CKvrVMan, FreeVariablesKeepsSymbolsTypesAndByteOrder) {
    CDataStore store;
    FillCounting(store, 32);
    CKvrVMan vm;
    vm.SetOwner(&store);
    RegisterS(vm);
    ASSERT_EQ(vm.AddTypedef("BYTE", "unsigned char"), 1);
    Bind(vm, {{"S", "s", 0}});
    ASSERT_EQ(vm.RegisterVariable("int", "i", 0, 0, -1), 1);
    vm.SetBigEndian(1);
    // FreeVariables drops only ordinary variables; symbols, structs, typedefs and the byte order
    // stay.
    vm.FreeVariables();
    EXPECT_EQ(vm.VariableCount(), 0u);
    EXPECT_EQ(vm.GetVariableType("i"), "");
    EXPECT_EQ(vm.SymbolCount(), 1u);
    EXPECT_EQ(vm.GetVariableType("s.y"), "short");
    EXPECT_EQ(vm.IsBigEndian(), 1);
    EXPECT_NE(vm.FindStruct("S"), nullptr);
    std::string target;
    EXPECT_TRUE(vm.TypedefTarget("BYTE", target));
}

// ---- symbol search ----

struct FindCase {
    uint64_t start;
    const char* text;
    int direction;
    int flags;
    bool found;
    uint64_t offset;
};

TEST(CKvrVMan, FindSymbolCases) {
    CKvrVMan vm;
    // hdr 0..3, data 4..19, hdr2 20..23, xab_ab 24
    Bind(vm, {{"char", "hdr", 4}, {"short", "data", 8}, {"int", "hdr2", 0}, {"char", "xab_ab", 0}});
    // By these cases: direction 1 searches forward and 0 or negative backward; the symbol holding
    // start is skipped; a start past the end finds nothing either way; flags 0 is a case-blind
    // prefix match, flag 1 makes case count, flag 2 matches anywhere in the name; empty text never
    // matches.
    const FindCase cases[] = {
        {6, "hdr", 1, 0, true, 20},  {6, "hdr", -1, 0, true, 0},   {1, "hdr", -1, 0, false, 0},
        {0, "hdr", 1, 0, true, 20},  {25, "hdr", 1, 0, false, 0},  {25, "hdr", -1, 0, false, 0},
        {6, "dr", -1, 0, false, 0},  {6, "dr", -1, 2, true, 0},    {6, "dr", 1, 2, true, 20},
        {6, "HDR", 1, 0, true, 20},  {6, "HDR", 1, 1, false, 0},   {6, "HdR2", -1, 0, false, 0},
        {0, "ab", 1, 0, false, 0},   {0, "ab", 1, 2, true, 24},    {0, "XAB", 1, 0, true, 24},
        {4, "data", 1, 0, false, 0}, {24, "data", -1, 0, true, 4}, {0, "", 1, 2, false, 0},
        {24, "hdr", 0, 0, true, 20}, {24, "h", -5, 0, true, 20},
    };
    for (const FindCase& c : cases) {
        uint64_t offset = 9999;
        EXPECT_EQ(vm.FindSymbol(c.start, c.text, c.direction, c.flags, offset), c.found)
            << c.start << " " << c.text << " " << c.direction << " " << c.flags;
        if (c.found) {
            EXPECT_EQ(offset, c.offset) << c.text;
        }
    }
}

// Double-byte characters are compared whole: a trail byte that looks like a letter is neither upper-cased
// nor matched, and a match never starts or ends inside a character.
TEST(CKvrVMan, FindSymbolKeepsDoubleByteCharactersWhole) {
    CKvrVMan vm;
    // Records: start at 0, lowerTrail at 1, upperTrail at 2, pair at 3.
    const std::string lowerTrail = "\x83\x61z"; // trail byte 'a'
    const std::string upperTrail = "\x83\x41"
                                   "A"; // trail byte 'A', then a real 'A'
    const std::string pair = "\x83\x41\x83\x42";
    vm.SetBindNext(1);
    ASSERT_EQ(vm.RegisterVariable("char", "start", 0, 0, -1), 1);
    ASSERT_EQ(vm.RegisterVariable("char", lowerTrail, 0, 0, -1), 1);
    ASSERT_EQ(vm.RegisterVariable("char", upperTrail, 0, 0, -1), 1);
    ASSERT_EQ(vm.RegisterVariable("char", pair, 0, 0, -1), 1);
    uint64_t offset = 0;
    // The trail 'a' at 1 does not match "A", so the real 'A' at 2 is found; pair holds no real
    // 'A', so searching on from 2 fails.
    EXPECT_TRUE(vm.FindSymbol(0, "A", 1, 2, offset));
    EXPECT_EQ(offset, 2u);
    EXPECT_FALSE(vm.FindSymbol(2, "A", 1, 2, offset));
    // Both texts would start or end inside a double-byte character of pair, so neither matches;
    // the whole second character does, at 3.
    EXPECT_FALSE(vm.FindSymbol(0, "\x41\x83", 1, 3, offset));
    EXPECT_FALSE(vm.FindSymbol(0, "\x83", 1, 3, offset));
    EXPECT_TRUE(vm.FindSymbol(0, "\x83\x42", 1, 3, offset));
    EXPECT_EQ(offset, 3u);
    // Without Caps the first name must not turn into "\x83\x41Z".
    EXPECT_TRUE(vm.FindSymbol(0, "\x83\x41", 1, 2, offset));
    EXPECT_EQ(offset, 2u);
    // Case-blind prefix: the real z matches Z while the trail byte stays 0x61, so the symbol at 1
    // is found.
    EXPECT_TRUE(vm.FindSymbol(0, "\x83\x61Z", 1, 0, offset));
    EXPECT_EQ(offset, 1u);
}

} // namespace
