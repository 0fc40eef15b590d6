#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDataStore;

// One decoded instruction, or a piece of bytes that does not decode (mnemonic ".byte").
struct DisasmInstruction {
    uint64_t address = 0;
    std::vector<unsigned char> bytes;
    std::string mnemonic;
    std::string operands;
    bool isData = false;

    // "mnemonic operands", or the mnemonic alone when there are no operands.
    std::string Text() const;
    // The bytes as lower-case hexadecimal pairs separated by blanks.
    std::string HexBytes() const;
    // "0xADDRESS<TAB>BYTES<TAB>MNEMONIC OPERANDS", the address in upper-case hexadecimal.
    std::string Line() const;
};

// Called with each instruction in order; returning false stops the decoding.
using DisasmSink = std::function<bool(const DisasmInstruction&)>;

// Machine code as instructions, decoded by Capstone for one architecture and mode named as the command line
// names them ("x86-64", "arm64", "mips32be", ...). Bytes that do not decode become ".byte" lines one
// instruction unit long (one byte on x86, two on Thumb, SystemZ and M68K, four elsewhere), so that decoding
// goes on with the next unit and stays aligned on fixed-width architectures.
class CDisassembler {
public:
    enum class Syntax { kIntel, kAtt };

    CDisassembler();
    ~CDisassembler();
    CDisassembler(const CDisassembler&) = delete;
    CDisassembler& operator=(const CDisassembler&) = delete;

    // The architecture names, in the order a list offers them.
    static const std::vector<std::string>& ArchitectureNames();
    static bool IsArchitecture(const std::string& name);
    // The longest instruction of any architecture: a piece this long always holds the next whole instruction.
    static constexpr size_t kMaxInstructionBytes = 16;

    // Chooses the architecture and, for x86, the syntax; false (and nothing chosen) for an unknown name or
    // when Capstone cannot open it.
    bool Open(const std::string& architecture, Syntax syntax = Syntax::kIntel);
    bool IsOpen() const { return handle_ != 0; }
    const std::string& Architecture() const { return architecture_; }
    // The size of the pieces undecodable bytes are shown in.
    size_t UnitBytes() const { return unit_; }

    // Decodes size bytes as placed at address, at most maxCount instructions; appends to out. Returns the
    // number of bytes consumed (all of them unless maxCount stopped it first).
    size_t Decode(const unsigned char* bytes, size_t size, uint64_t address,
                  std::vector<DisasmInstruction>& out, size_t maxCount = SIZE_MAX) const;

    // Decodes the data from offset over length bytes (stopping at the end of the data), the byte at offset
    // placed at address. The data is read in pieces, so a range of any size is decoded without being held
    // whole. Returns false when the sink stopped it.
    bool DecodeRange(const CDataStore& store, uint64_t offset, uint64_t length, uint64_t address,
                     const DisasmSink& sink) const;

private:
    void Close();
    // Decodes one instruction at bytes, or one unit of data when none decodes there.
    DisasmInstruction DecodeOne(const unsigned char*& bytes, size_t& size, uint64_t& address) const;

    size_t handle_ = 0;
    void* insn_ = nullptr;
    std::string architecture_;
    size_t unit_ = 1;
};
