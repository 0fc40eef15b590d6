/*
 * Checks that CSymbolDump::Write produces exactly the text a Copy of the whole data as symbol rows
 * produces, with each "\r\n" reduced to "\n". The data set is large enough for the dump to span
 * several blocks. An optional per-line converter must touch only the line holding the double-byte
 * name. A second case declares the same bytes under alternating byte orders and checks that the
 * dump and copied unsigned and signed rows read each record in its own order. CopiedRows builds
 * the reference text through CRowLayout and CEditCommands over the same symbol manager the dump
 * reads.
 */
#include "binding/CSymbolDump.h"
#include "binding/CKvrVMan.h"
#include "data/CDataStore.h"
#include "data/CEditCommands.h"
#include "data/CRowLayout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows as one Copy of the whole data gives them, each "\r\n" made "\n": what the dump must write.
std::string CopiedRows(CDataStore& store, const CKvrVMan& vm) {
    CRowLayout layout(kSizeSymbol, kTypeHex, 20);
    layout.SetSymbols(&vm);
    CEditCommands commands(store, layout);
    EditOptions options;
    // The copy follows the manager's current byte order, which is the order the declarations ended
    // in, so rows past the declared symbols match what the dump writes for them.
    options.format.littleEndian = vm.IsBigEndian() ? 0 : 1;
    // The name column is sized from the manager's name width so copied lines are laid out like the
    // dump's.
    options.nameColumnChars = static_cast<int>(vm.GetNameWidth());
    std::string text;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void and this helper returns a string.
    EXPECT_EQ(commands.CopyText(0, store.GetDataSize(), options, UINT64_MAX, CopyTextProgress(), text),
              CopyTextStatus::Done);
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a '\r' only when a '\n' follows it, so a lone '\r' in the text is kept: "a\r\nb"
        // becomes "a\nb".
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    return lines;
}

// Brackets the line so the converted output shows exactly which line went through the converter,
// adding two bytes for each converted line.
std::string Marked(const std::string& line) {
    return "<" + line + ">";
}

// About 3 MB of records of every shape (structs, arrays, scalars, a code page 932 name), so that the dump
// runs over several blocks whose ends fall inside arrays and between records.
TEST(CSymbolDump, WritesEveryRowOnceAsCopyDoesOverManyBlocks) {
    CDataStore store;
    // 3u << 20 is 3 MiB of data.
    std::vector<unsigned char> bytes(3u << 20);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The i * 31 term varies neighbouring bytes and the i >> 8 term shifts the pattern every
        // 256 bytes, so records read differing values: i = 1 gives 31, and i = 256 gives 7937,
        // stored as 1.
        bytes[i] = static_cast<unsigned char>(i * 31 + (i >> 8));
    }
    ASSERT_EQ(store.InsertData(0, bytes.data(), bytes.size(), 0, 0), 1);
    CKvrVMan vm;
    vm.SetOwner(&store);
    ASSERT_EQ(vm.RegisterStruct("H"), 1);
    ASSERT_EQ(vm.AddStructMember("H", "unsigned long", "size", 0), 1);
    ASSERT_EQ(vm.AddStructMember("H", "unsigned short", "kind", 2), 1);
    // nm is a string variable whose text becomes the name of each later record; with binding on,
    // each registered variable takes the next offset, which GetNextOffset reports afterwards.
    ASSERT_EQ(vm.RegisterVariable("string", "nm", 0, 0, -1), 1);
    vm.SetBindNext(1);
    uint64_t declared = 0;
    // Declares rounds of records until fewer than 70000 bytes remain, since one round's array can
    // reach 65000 + k bytes and the round must stay inside the data.
    for (int k = 0; declared + 70000 < bytes.size(); ++k) {
        ASSERT_EQ(vm.SetString("nm", "Item[" + std::to_string(k) + "]"), 1);
        ASSERT_EQ(vm.RegisterVariable("H", "nm", 0, 0, -1), 1);
        ASSERT_EQ(vm.SetString("nm", "Item[" + std::to_string(k) + "].Data"), 1);
        // Every fifth record (k % 5 == 4) gets an array long enough to cross a block end; the
        // others get 1 to 40 bytes. For example, k = 3 gives 4 and k = 4 gives 65004.
        const int64_t length = k % 5 == 4 ? 65000 + k : 1 + k % 40;
        ASSERT_EQ(vm.RegisterVariable("unsigned char", "nm", length, 0, -1), 1);
        ASSERT_EQ(vm.RegisterVariable("double", "tail", 0, 0, -1), 1);
        declared = vm.GetNextOffset();
    }
    // The double-byte name ends the symbols and is the only name the converter is expected to
    // mark.
    ASSERT_EQ(vm.SetString("nm", "\x83\x65\x83\x58\x83\x67"), 1);
    // A 3-element short array, so its first row carries the name followed by [0].
    ASSERT_EQ(vm.RegisterVariable("short", "nm", 3, 0, -1), 1);
    vm.SetBindNext(0);
    // Leaves undeclared bytes after the last record, so the plain rows past the symbols are
    // compared too.
    ASSERT_LT(vm.GetNextOffset(), store.GetDataSize());

    const std::string expected = CopiedRows(store, vm);
    std::ostringstream plain;
    ASSERT_TRUE(CSymbolDump::Write(plain, store, vm, nullptr));
    // Uses == inside EXPECT_TRUE so a mismatch prints only the two sizes rather than megabytes of
    // text.
    EXPECT_TRUE(plain.str() == expected)
        << "dump of " << plain.str().size() << " bytes, copy of " << expected.size();

    // Only the line with the double-byte name goes through the converter.
    std::ostringstream converted;
    ASSERT_TRUE(CSymbolDump::Write(converted, store, vm, &Marked));
    const std::string text = converted.str();
    // Exactly one line was converted, which adds exactly the two bracket characters.
    ASSERT_EQ(text.size(), expected.size() + 2);
    const size_t at = text.find('<');
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find('<', at + 1), std::string::npos);
    EXPECT_NE(text.find("\x83\x65\x83\x58\x83\x67[0]", at), std::string::npos);
    const size_t end = text.find(">\n", at);
    ASSERT_NE(end, std::string::npos);
    // Removing the single '<' and the '>' before its newline must give back the plain dump
    // exactly.
    EXPECT_EQ(text.substr(0, at) + text.substr(at + 1, end - at - 1) + text.substr(end + 1), expected);
}

// Two records of the same bytes declared under different byte orders each read back their own value, in
// the dump and in copied rows of every numeric type; rows after the symbols follow the order the run ended
// in.
TEST(CSymbolDump, EachRecordIsShownInTheByteOrderItWasDeclaredUnder) {
    CDataStore store;
    // Three 4-byte records of the same bytes, followed by AB CD, which no symbol covers.
    const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56,
                                   0x78, 0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD};
    ASSERT_EQ(store.InsertData(0, bytes, sizeof bytes, 0, 0), 1);
    CKvrVMan vm;
    vm.SetOwner(&store);
    vm.SetBindNext(1);
    // The order is switched between declarations, and each record keeps the order current when it
    // was registered; the sequence ends in big-endian.
    vm.SetBigEndian(1);
    ASSERT_EQ(vm.RegisterVariable("unsigned long", "Big", 0, 0, -1), 1);
    vm.SetBigEndian(0);
    ASSERT_EQ(vm.RegisterVariable("unsigned long", "Little", 0, 0, -1), 1);
    vm.SetBigEndian(1);
    ASSERT_EQ(vm.RegisterVariable("unsigned long", "BigAgain", 0, 0, -1), 1);
    vm.SetBindNext(0);

    std::ostringstream dump;
    ASSERT_TRUE(CSymbolDump::Write(dump, store, vm, nullptr));
    // Offsets are shown in hex, names are padded to the longest name (BigAgain), and each value is
    // read in its record's own order; the two trailing bytes have no name.
    EXPECT_EQ(dump.str(), "0  Big      12345678\n"
                          "4  Little   78563412\n"
                          "8  BigAgain 12345678\n"
                          "C           AB CD\n");

    struct Case {
        int typeIndex;
        const char* big;
        const char* little;
    };
    // 305419896 is 0x12345678 and 2018915346 is 0x78563412: the same four bytes read big-endian
    // and little-endian.
    const Case cases[] = {{kTypeUnsign, "305419896", "2018915346"}, {kTypeSign, "305419896", "2018915346"}};
    for (const Case& c : cases) {
        CRowLayout layout(kSizeSymbol, c.typeIndex, 20);
        layout.SetSymbols(&vm);
        CEditCommands commands(store, layout);
        EditOptions options;
        // The copy asks for little-endian, yet symbol rows must follow the order each record was
        // declared under rather than this option.
        options.format.littleEndian = 1;
        std::string text;
        ASSERT_EQ(commands.CopyText(0, 12, options, UINT64_MAX, CopyTextProgress(), text),
                  CopyTextStatus::Done);
        // Matching on the leading space and the trailing CRLF stops one value from matching inside
        // another row.
        const std::string big = std::string(" ") + c.big + "\r\n";
        const std::string little = std::string(" ") + c.little + "\r\n";
        const size_t first = text.find(big);
        const size_t second = text.find(little);
        const size_t third = text.rfind(big);
        // first and third both search for the big value, from the front and from the back, so
        // first < second < third needs two big rows with the little row between them.
        EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second &&
                    second < third && third != std::string::npos)
            << c.typeIndex << ": " << text;
    }
}

} // namespace
