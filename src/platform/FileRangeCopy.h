#pragma once

#include <cstdint>
#include <functional>

// Copies bytes between open files by the kernel (copy_file_range), with a plain read and write where the
// kernel cannot, in blocks so that progress can be shown and the copy stopped.
namespace FileRangeCopy {

// Told the bytes done after each block; false stops the copy.
using Advance = std::function<bool(uint64_t bytes)>;

// Copies count bytes at `from` of in to `to` of out. False with errno set on a failure, ECANCELED when
// advance stopped it; a source that ends early fails with EIO.
bool Copy(int in, uint64_t from, int out, uint64_t to, uint64_t count, const Advance& advance);

// Like Copy, but the holes of a sparse source are not copied: left unwritten when holesStay (out is a new
// file, whose unwritten bytes read as zero and take no room), else written as zeros.
bool CopySparse(int in, uint64_t from, int out, uint64_t to, uint64_t count, bool holesStay,
                const Advance& advance);

// Writes count zero bytes at `to` of out.
bool WriteZeros(int out, uint64_t to, uint64_t count, const Advance& advance);

// Writes count bytes from memory at `to` of out.
bool WriteBytes(int out, uint64_t to, const unsigned char* bytes, uint64_t count, const Advance& advance);

} // namespace FileRangeCopy
