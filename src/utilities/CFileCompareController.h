#pragma once

#include <QString>
#include <cstdint>

class CCommandTable;
class IFileCompareHost;

// Compare with a file: the bytes of a chosen file, read from disk as the comparison goes, against the data
// from offset 0; the differing offsets become the window's different data, and a message tells what was
// found (the size difference included). Owns the Compare with File command.
class CFileCompareController {
public:
    // At most this many differing bytes are marked, so that two unrelated large files cannot exhaust memory.
    static constexpr uint64_t kMarkLimit = uint64_t{4} << 20;

    explicit CFileCompareController(IFileCompareHost& host);

    void Register(CCommandTable& commands);

    // Asks for the file and compares.
    void OnCompareFile();
    // Compares with the file at path and tells the result.
    void CompareWith(const QString& path);

private:
    IFileCompareHost& host_;
};
