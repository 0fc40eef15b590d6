#include "data/AddressFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AddressCase {
    uint64_t address;
    int digits;
    int decimal;
    bool keepLowDigits;
    const char* text;
};

// Every place that writes an address (address column, copied rows, printed pages, jump dialog, status bar)
// goes through these two functions; the table fixes their output byte for byte.
constexpr AddressCase kCases[] = {
    {0x0, 1, 0, false, "0"},
    {0x0, 4, 0, false, "0000"},
    {0x1A, 4, 0, false, "001A"},
    {0xABCDEF, 4, 0, false, "ABCDEF"}, // wider than the column: written whole
    {0x1A, 16, 0, false, "000000000000001A"},
    {0x1A, 20, 0, false, "0000000000000000001A"},
    {0xFFFFFFFFFFFFFFFFull, 1, 0, false, "FFFFFFFFFFFFFFFF"},
    {0x1A, 8, 0, false, "0000001A"},
    {0x123456789ull, 8, 0, false, "123456789"},
    {0x0, 0, 0, false, "0"},
    {0, 1, 1, false, "0"},
    {26, 4, 1, false, "  26"},
    {123456, 4, 1, false, "123456"},
    {26, 0, 1, false, "26"},
    {18446744073709551615ull, 3, 1, false, "18446744073709551615"},
    // A column keeps the lowest digits of a hexadecimal address; decimal addresses are never cut.
    {0x1A, 4, 0, true, "001A"},
    {0xABCDEF, 4, 0, true, "CDEF"},
    {0x1A, 20, 0, true, "000000000000001A"},
    {0xFFFFFFFFFFFFFFFFull, 16, 0, true, "FFFFFFFFFFFFFFFF"},
    {0x1A, 0, 0, true, ""},
    {123456, 4, 1, true, "123456"},
    {26, 4, 1, true, "  26"},
};

TEST(AddressFormat, WritesEveryAddressAsTheTableSays) {
    for (const AddressCase& c : kCases) {
        EXPECT_EQ(FormatAddress(c.address, c.digits, c.decimal, c.keepLowDigits), c.text)
            << std::hex << c.address << " digits " << std::dec << c.digits << " decimal " << c.decimal;
        std::string appended = "x";
        AppendAddress(appended, c.address, c.digits, c.decimal, c.keepLowDigits);
        EXPECT_EQ(appended, std::string("x") + c.text);
    }
}

TEST(AddressFormat, DigitsFollowTheDataSize) {
    struct Case {
        uint64_t size;
        int decimal;
        int digits;
    };
    constexpr Case cases[] = {
        {0, 0, 1},           {0xF, 0, 1}, {0x10, 0, 2}, {0xFFF, 0, 3}, {0x1000, 0, 4}, {0x100000000ull, 0, 9},
        {UINT64_MAX, 0, 16}, {0, 1, 1},   {9, 1, 1},    {10, 1, 2},    {4096, 1, 4},   {UINT64_MAX, 1, 20}};
    for (const Case& c : cases) {
        EXPECT_EQ(AddressDigits(c.size, c.decimal), c.digits) << c.size << " decimal " << c.decimal;
    }
}

} // namespace
