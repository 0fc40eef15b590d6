#include "ToolsTestFiles.h"

#include "data/CDataStore.h"
#include "data/CDisassembler.h"

#include <gtest/gtest.h>

#include <random>

// Capstone decodes each architecture by its name; undecodable bytes become ".byte" units and decoding goes
// on; a range read in pieces from the store decodes as the whole buffer does, also across the pieces' edges.
namespace {

using tools_test::Bytes;

std::vector<DisasmInstruction> DecodeAll(const std::string& arch, const Bytes& bytes, uint64_t address,
                                         CDisassembler::Syntax syntax = CDisassembler::Syntax::kIntel) {
    CDisassembler disassembler;
    EXPECT_TRUE(disassembler.Open(arch, syntax)) << arch;
    std::vector<DisasmInstruction> out;
    EXPECT_EQ(disassembler.Decode(bytes.data(), bytes.size(), address, out), bytes.size());
    return out;
}

std::vector<std::string> Lines(const std::vector<DisasmInstruction>& instructions) {
    std::vector<std::string> lines;
    for (const DisasmInstruction& i : instructions) {
        lines.push_back(i.Line());
    }
    return lines;
}

TEST(Disassembler, EveryNamedArchitectureOpensAndUnknownNamesDoNot) {
    for (const char* name : {"x86-16", "x86-32", "x86-64", "arm", "thumb", "arm64", "mips32", "mips32be",
                             "mips64", "ppc32be", "ppc64", "sparc", "systemz", "m68k"}) {
        CDisassembler disassembler;
        EXPECT_TRUE(disassembler.Open(name)) << name;
        EXPECT_EQ(disassembler.Architecture(), name);
    }
    CDisassembler disassembler;
    EXPECT_FALSE(disassembler.Open("x86"));
    EXPECT_FALSE(disassembler.Open(""));
    EXPECT_FALSE(disassembler.IsOpen());
}

TEST(Disassembler, LinesGiveAddressBytesAndTextInBothX86Syntaxes) {
    const Bytes code = {0x55, 0x48, 0x89, 0xe5, 0xb8, 0x2a, 0x00, 0x00, 0x00, 0xc3};
    EXPECT_EQ(Lines(DecodeAll("x86-64", code, 0x401000)),
              (std::vector<std::string>{"0x401000\t55\tpush rbp", "0x401001\t48 89 e5\tmov rbp, rsp",
                                        "0x401004\tb8 2a 00 00 00\tmov eax, 0x2a", "0x401009\tc3\tret"}));
    const auto att = DecodeAll("x86-64", code, 0xABCDEF, CDisassembler::Syntax::kAtt);
    ASSERT_EQ(att.size(), 4u);
    EXPECT_EQ(att[1].Text(), "movq %rsp, %rbp");
    EXPECT_EQ(att[2].Line(), "0xABCDF3\tb8 2a 00 00 00\tmovl $0x2a, %eax");
}

TEST(Disassembler, TheModeDecidesTheWidthOfTheSameBytes) {
    // b8 34 12 00 00: one 32-bit move, or a 16-bit move followed by an add.
    const Bytes code = {0xb8, 0x34, 0x12, 0x00, 0x00};
    EXPECT_EQ(DecodeAll("x86-32", code, 0)[0].Text(), "mov eax, 0x1234");
    const auto sixteen = DecodeAll("x86-16", code, 0);
    ASSERT_EQ(sixteen.size(), 2u);
    EXPECT_EQ(sixteen[0].Text(), "mov ax, 0x1234");
    // The byte order of the mode: "jr ra" of MIPS in either order.
    EXPECT_EQ(DecodeAll("mips32", {0x08, 0x00, 0xe0, 0x03}, 0)[0].mnemonic, "jr");
    EXPECT_EQ(DecodeAll("mips32be", {0x03, 0xe0, 0x00, 0x08}, 0)[0].mnemonic, "jr");
}

TEST(Disassembler, UndecodableBytesBecomeDataUnitsAndDecodingGoesOn) {
    // 0x06 (push es) does not exist in 64-bit mode; the next byte decodes again.
    const auto x86 = DecodeAll("x86-64", {0x06, 0x06, 0x90}, 0x10);
    ASSERT_EQ(x86.size(), 3u);
    EXPECT_EQ(x86[0].Line(), "0x10\t06\t.byte 0x06");
    EXPECT_TRUE(x86[1].isData);
    EXPECT_EQ(x86[2].Line(), "0x12\t90\tnop");
    // On AArch64 a whole word is one unit, so the next instruction stays aligned; a short tail is one unit
    // too.
    const auto arm64 =
        DecodeAll("arm64", {0xff, 0xff, 0xff, 0xff, 0x1f, 0x20, 0x03, 0xd5, 0xc0, 0x03, 0x5f}, 0x1000);
    ASSERT_EQ(arm64.size(), 3u);
    EXPECT_EQ(arm64[0].Line(), "0x1000\tff ff ff ff\t.byte 0xff, 0xff, 0xff, 0xff");
    EXPECT_EQ(arm64[1].Line(), "0x1004\t1f 20 03 d5\tnop");
    EXPECT_EQ(arm64[2].Line(), "0x1008\tc0 03 5f\t.byte 0xc0, 0x03, 0x5f");
    // An x86 instruction cut by the end of the bytes is data.
    const auto cut = DecodeAll("x86-64", {0x90, 0xb8, 0x01}, 0);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[1].Text(), ".byte 0xb8");
}

TEST(Disassembler, DecodeStopsAtTheCountAndReportsTheBytesUsed) {
    CDisassembler disassembler;
    ASSERT_TRUE(disassembler.Open("x86-64"));
    const Bytes code = {0x90, 0x48, 0x89, 0xe5, 0xc3};
    std::vector<DisasmInstruction> out;
    EXPECT_EQ(disassembler.Decode(code.data(), code.size(), 0, out, 2), 4u);
    EXPECT_EQ(out.size(), 2u);
}

TEST(Disassembler, ARangeReadInPiecesDecodesAsTheWholeBuffer) {
    // Random x86 bytes make instructions of every length, many of them across the 64 KiB pieces' edges; the
    // store is read from disk on demand as well as from memory.
    std::mt19937 random(31);
    Bytes data(200000);
    for (unsigned char& b : data) {
        b = static_cast<unsigned char>(random());
    }
    tools_test::TempFile file(data);
    const uint64_t offset = 1000;
    const uint64_t length = 150000;
    const auto expected =
        Lines(DecodeAll("x86-64", Bytes(data.begin() + offset, data.begin() + offset + length), 0x7000));
    for (bool direct : {false, true}) {
        CDataStore store;
        tools_test::OpenFile(store, file.Path(), direct);
        CDisassembler disassembler;
        ASSERT_TRUE(disassembler.Open("x86-64"));
        std::vector<std::string> lines;
        EXPECT_TRUE(disassembler.DecodeRange(store, offset, length, 0x7000, [&](const DisasmInstruction& i) {
            lines.push_back(i.Line());
            return true;
        }));
        EXPECT_EQ(lines, expected) << "direct " << direct;
        // A length past the end stops at the end; the sink can stop it.
        size_t count = 0;
        EXPECT_TRUE(disassembler.DecodeRange(store, data.size() - 3, 100, 0, [&](const DisasmInstruction& i) {
            count += i.bytes.size();
            return true;
        }));
        EXPECT_EQ(count, 3u);
        EXPECT_FALSE(
            disassembler.DecodeRange(store, 0, length, 0, [](const DisasmInstruction&) { return false; }));
    }
}

} // namespace
