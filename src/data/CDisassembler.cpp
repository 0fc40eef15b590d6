/*
 * Maps the architecture names to Capstone architecture and mode pairs and decodes machine code
 * through one Capstone handle and one reusable instruction buffer. Open looks the name up and
 * opens a new handle, and only once that succeeds does it close the previous one, so a failed Open
 * leaves the earlier choice in place. DecodeOne is the single step shared by Decode, which works
 * on a buffer in memory, and DecodeRange, which reads a data store in 64 KiB pieces. Each call to
 * DecodeOne moves the caller's pointer, remaining size and address past either one decoded
 * instruction or one unit of ".byte" data. Both decoding calls need a successful Open first;
 * without it they return 0 or true and decode nothing.
 */
#include "data/CDisassembler.h"

#include "data/CDataStore.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// The mode is kept as an int because the table combines Capstone flags with |, which yields an
// int; Open casts it back to cs_mode.
struct ArchitectureMode {
    const char* name;
    cs_arch arch;
    int mode;
    // The piece undecodable bytes are shown in, the instruction alignment of the architecture.
    size_t unit;
};

// The order of this table is the order ArchitectureNames returns.
const ArchitectureMode kArchitectures[] = {
    {"x86-16", CS_ARCH_X86, CS_MODE_16, 1},
    {"x86-32", CS_ARCH_X86, CS_MODE_32, 1},
    {"x86-64", CS_ARCH_X86, CS_MODE_64, 1},
    {"arm", CS_ARCH_ARM, CS_MODE_ARM, 4},
    {"armbe", CS_ARCH_ARM, CS_MODE_ARM | CS_MODE_BIG_ENDIAN, 4},
    {"thumb", CS_ARCH_ARM, CS_MODE_THUMB, 2},
    {"thumbbe", CS_ARCH_ARM, CS_MODE_THUMB | CS_MODE_BIG_ENDIAN, 2},
    {"arm64", CS_ARCH_ARM64, CS_MODE_ARM, 4},
    {"mips32", CS_ARCH_MIPS, CS_MODE_MIPS32, 4},
    {"mips32be", CS_ARCH_MIPS, CS_MODE_MIPS32 | CS_MODE_BIG_ENDIAN, 4},
    {"mips64", CS_ARCH_MIPS, CS_MODE_MIPS64, 4},
    {"mips64be", CS_ARCH_MIPS, CS_MODE_MIPS64 | CS_MODE_BIG_ENDIAN, 4},
    {"ppc32be", CS_ARCH_PPC, CS_MODE_32 | CS_MODE_BIG_ENDIAN, 4},
    {"ppc64", CS_ARCH_PPC, CS_MODE_64 | CS_MODE_BIG_ENDIAN, 4},
    {"ppc64le", CS_ARCH_PPC, CS_MODE_64, 4},
    {"sparc", CS_ARCH_SPARC, CS_MODE_BIG_ENDIAN, 4},
    {"sparcv9", CS_ARCH_SPARC, CS_MODE_BIG_ENDIAN | CS_MODE_V9, 4},
    {"systemz", CS_ARCH_SYSZ, CS_MODE_BIG_ENDIAN, 2},
    {"m68k", CS_ARCH_M68K, CS_MODE_BIG_ENDIAN | CS_MODE_M68K_040, 2},
};

// An exact, case-sensitive match on the name; nullptr for any name not in the table.
const ArchitectureMode* Find(const std::string& name) {
    for (const ArchitectureMode& a : kArchitectures) {
        if (name == a.name) {
            return &a;
        }
    }
    return nullptr;
}

} // namespace

std::string DisasmInstruction::Text() const {
    return operands.empty() ? mnemonic : mnemonic + " " + operands;
}

// Two digits per byte with a blank between bytes, so the text is 3 * n - 1 long: the bytes 0x90,
// 0xC3 give "90 c3".
std::string DisasmInstruction::HexBytes() const {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (unsigned char b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::string DisasmInstruction::Line() const {
    char head[24];
    // The 24 characters hold "0x", up to 16 hexadecimal digits, the tab and the terminator.
    std::snprintf(head, sizeof head, "0x%" PRIX64 "\t", address);
    return head + HexBytes() + "\t" + Text();
}

CDisassembler::CDisassembler() = default;

CDisassembler::~CDisassembler() {
    Close();
}

const std::vector<std::string>& CDisassembler::ArchitectureNames() {
    // The list is built once, on the first call, and is shared by every later call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ArchitectureMode& a : kArchitectures) {
            list.emplace_back(a.name);
        }
        return list;
    }();
    return names;
}

bool CDisassembler::IsArchitecture(const std::string& name) {
    return Find(name) != nullptr;
}

void CDisassembler::Close() {
    if (insn_ != nullptr) {
        cs_free(static_cast<cs_insn*>(insn_), 1);
        insn_ = nullptr;
    }
    if (handle_ != 0) {
        // cs_close takes a pointer to a csh, while the handle is stored as size_t, so a local copy
        // is passed.
        csh handle = handle_;
        cs_close(&handle);
        handle_ = 0;
    }
    architecture_.clear();
    unit_ = 1;
}

bool CDisassembler::Open(const std::string& architecture, Syntax syntax) {
    const ArchitectureMode* found = Find(architecture);
    if (found == nullptr) {
        return false;
    }
    csh handle = 0;
    if (cs_open(found->arch, static_cast<cs_mode>(found->mode), &handle) != CS_ERR_OK) {
        return false;
    }
    // The syntax option is set only for x86; the other architectures ignore the Syntax argument.
    if (found->arch == CS_ARCH_X86) {
        cs_option(handle, CS_OPT_SYNTAX, syntax == Syntax::kAtt ? CS_OPT_SYNTAX_ATT : CS_OPT_SYNTAX_INTEL);
    }
    Close();
    handle_ = handle;
    // The single cs_insn that every cs_disasm_iter call in DecodeOne fills in turn.
    insn_ = cs_malloc(handle);
    architecture_ = found->name;
    unit_ = found->unit;
    return true;
}

DisasmInstruction CDisassembler::DecodeOne(const unsigned char*& bytes, size_t& size,
                                           uint64_t& address) const {
    DisasmInstruction result;
    cs_insn* insn = static_cast<cs_insn*>(insn_);
    const unsigned char* start = bytes;
    const uint64_t at = address;
    // On success cs_disasm_iter itself moves bytes, size and address past the instruction.
    if (cs_disasm_iter(handle_, &bytes, &size, &address, insn)) {
        result.address = at;
        result.bytes.assign(start, bytes);
        result.mnemonic = insn->mnemonic;
        result.operands = insn->op_str;
        return result;
    }
    // Fewer bytes left than a unit become one short ".byte" line: on Thumb (unit 2), a single
    // undecodable byte left gives a one-byte line. Because count is at least 1 whenever size is
    // above 0, every call consumes something.
    const size_t count = std::min(size, unit_);
    result.address = at;
    result.bytes.assign(start, start + count);
    result.mnemonic = ".byte";
    result.isData = true;
    char text[8];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "0x%02x", start[i]);
        result.operands += (i == 0 ? "" : ", ");
        result.operands += text;
    }
    bytes = start + count;
    size -= count;
    address = at + count;
    return result;
}

size_t CDisassembler::Decode(const unsigned char* bytes, size_t size, uint64_t address,
                             std::vector<DisasmInstruction>& out, size_t maxCount) const {
    if (!IsOpen()) {
        return 0;
    }
    const unsigned char* cursor = bytes;
    size_t left = size;
    // A maxCount of 0 decodes nothing and returns 0.
    for (size_t n = 0; left > 0 && n < maxCount; ++n) {
        out.push_back(DecodeOne(cursor, left, address));
    }
    return size - left;
}

bool CDisassembler::DecodeRange(const CDataStore& store, uint64_t offset, uint64_t length, uint64_t address,
                                const DisasmSink& sink) const {
    if (!IsOpen()) {
        return true;
    }
    const uint64_t size = store.GetDataSize();
    if (offset >= size) {
        return true;
    }
    // The end is taken as offset plus the clipped length, so a huge length cannot overflow offset
    // + length.
    const uint64_t end = offset + std::min(length, size - offset);
    constexpr size_t kPiece = 1 << 16;
    std::vector<unsigned char> buffer(kPiece);
    uint64_t position = offset;
    while (position < end) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPiece, end - position));
        const size_t got = static_cast<size_t>(store.ReadData(position, buffer.data(), wanted));
        // A read that gives nothing ends the decoding early, still returning true.
        if (got == 0) {
            break;
        }
        // Inside the range, an instruction must not be cut where the piece ends: the last few bytes of a
        // piece wait for the next one.
        const bool last = position + got >= end || got < wanted;
        const unsigned char* cursor = buffer.data();
        size_t left = got;
        // Outside the last piece, decoding stops while fewer than 16 bytes are left. For example,
        // with 10 bytes left in a 65536-byte piece, position advances by 65526, and the next read
        // starts with those 10 bytes.
        while (left > 0 && (last || left >= kMaxInstructionBytes)) {
            if (!sink(DecodeOne(cursor, left, address))) {
                return false;
            }
        }
        position += got - left;
    }
    return true;
}
