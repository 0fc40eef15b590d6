#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The marks of files that were closed, kept for the next time each file is opened: one small file per data
// file in the recovery folder ($XDG_STATE_HOME/KIVRAN), named after the file's absolute path as its recovery
// copy is, holding that path and one line per mark (offset and name). A record whose path line names
// another file, or that cannot be read, gives no marks.
class CMarkStore {
public:
    struct NamedMark {
        uint64_t offset = 0;
        std::string name;
        bool operator==(const NamedMark& other) const { return offset == other.offset && name == other.name; }
    };

    // The default folder is the recovery copies' folder.
    CMarkStore();
    explicit CMarkStore(std::string directory);

    // The record's file for a data file's path.
    std::string RecordFile(const std::string& path) const;
    // Replaces the record of path; no marks removes it. False when it cannot be written.
    bool Write(const std::string& path, const std::vector<NamedMark>& marks) const;
    // The marks of path below dataSize in increasing order (marks at or past the end of a file that has since
    // shrunk are dropped); empty when there is no record.
    std::vector<NamedMark> Load(const std::string& path, uint64_t dataSize) const;

    // A name on one line: backslash, tab, line feed and carriage return escaped; and back.
    static std::string EscapeName(const std::string& name);
    static std::string UnescapeName(const std::string& text);

private:
    std::string directory_;
};
