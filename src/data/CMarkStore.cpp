/*
 * Reads and writes one mark record per data file. Write builds the record from a header line, the
 * escaped path and one line per mark (hexadecimal offset, tab, escaped name), and writes it
 * through SafeFileWriter with owner-only permissions. Load reads a record back and rejects all of
 * it when it is too large, its header differs or its path line names another file; it skips single
 * lines that do not parse. Both methods normalize the path through CRecoveryStore first and give
 * up on an empty path or an empty folder.
 */
#include "data/CMarkStore.h"

#include "data/CRecoveryStore.h"
#include "platform/SafeFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
const char kSuffix[] = ".kvrmarks";
const char kHeader[] = "KIVRAN marks 1";
// A record larger than this is not one of ours.
const std::streamoff kMaxRecordBytes = 64 << 20;
} // namespace

CMarkStore::CMarkStore() : directory_(CRecoveryStore::DefaultDirectory()) {}

CMarkStore::CMarkStore(std::string directory) : directory_(std::move(directory)) {}

std::string CMarkStore::RecordFile(const std::string& path) const {
    return CRecoveryStore(directory_).FileFor(path, kSuffix);
}

std::string CMarkStore::EscapeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string CMarkStore::UnescapeName(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has nothing after it to escape, so it is kept as it
        // is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Any other escaped character stands for itself, so an escaped backslash gives back one
        // backslash.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

bool CMarkStore::Write(const std::string& path, const std::vector<NamedMark>& marks) const {
    const std::string original = CRecoveryStore::NormalPath(path);
    if (original.empty() || directory_.empty()) {
        return false;
    }
    const std::string record = RecordFile(original);
    if (marks.empty()) {
        // An empty list removes the record. The result of remove is not looked at, so a record
        // that does not exist also counts as removed.
        std::remove(record.c_str());
        return true;
    }
    if (!CRecoveryStore(directory_).PrepareDirectory()) {
        return false;
    }
    std::string text = std::string(kHeader) + "\n" + EscapeName(original) + "\n";
    for (const NamedMark& mark : marks) {
        char offset[24];
        // At least eight upper-case hexadecimal digits: offset 6699 gives 00001A2B. The largest
        // 64-bit offset takes 16 digits, the most that Load accepts before the tab.
        std::snprintf(offset, sizeof offset, "%08llX", static_cast<unsigned long long>(mark.offset));
        text += offset;
        text += '\t';
        text += EscapeName(mark.name);
        text += '\n';
    }
    return SafeFileWriter::Write(record, text.data(), text.size(), 0600);
}

std::vector<CMarkStore::NamedMark> CMarkStore::Load(const std::string& path, uint64_t dataSize) const {
    std::vector<NamedMark> marks;
    const std::string original = CRecoveryStore::NormalPath(path);
    if (original.empty() || directory_.empty()) {
        return marks;
    }
    std::ifstream in(RecordFile(original), std::ios::binary);
    if (!in) {
        return marks;
    }
    in.seekg(0, std::ios::end);
    // A record over 64 MiB is left unread.
    if (in.tellg() > kMaxRecordBytes) {
        return marks;
    }
    in.seekg(0);
    std::string header, named;
    if (!std::getline(in, header) || header != kHeader || !std::getline(in, named) ||
        UnescapeName(named) != original) {
        return marks;
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 16) {
            continue;
        }
        const std::string digits = line.substr(0, tab);
        char* end = nullptr;
        const unsigned long long offset = std::strtoull(digits.c_str(), &end, 16);
        // The whole field before the tab must be hexadecimal digits, and offsets at or past the
        // current data size are dropped.
        if (end == nullptr || *end != '\0' || offset >= dataSize) {
            continue;
        }
        marks.push_back({static_cast<uint64_t>(offset), UnescapeName(line.substr(tab + 1))});
    }
    // Sorted by offset. Of several lines with the same offset, only one is kept.
    std::sort(marks.begin(), marks.end(),
              [](const NamedMark& a, const NamedMark& b) { return a.offset < b.offset; });
    marks.erase(std::unique(marks.begin(), marks.end(),
                            [](const NamedMark& a, const NamedMark& b) { return a.offset == b.offset; }),
                marks.end());
    return marks;
}
