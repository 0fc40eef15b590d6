/*
 * Builds the Open Process list from /proc. For each numeric entry, stat gives the name and flags,
 * the directory's owner gives the user, and cmdline gives the arguments. Entries whose stat cannot
 * be parsed are skipped, and so are kernel threads. ProcessMatches then filters that list by
 * case-insensitive words.
 */
#include "platform/ProcessList.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// The kernel marks its own threads with this flag in the ninth field of /proc/PID/stat.
constexpr unsigned long kKernelThreadFlag = 0x00200000;

bool ReadStat(int pid, std::string& name, unsigned long& flags) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name is in parentheses and may itself hold blanks and parentheses: it ends at the last ")".
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    // A missing or reversed pair of parentheses drops the entry, for example when the process
    // ended before its stat was read.
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    // state, ppid, pgrp, session, tty_nr, tpgid, then flags.
    for (int i = 0; i < 6 && rest >> field; ++i) {
    }
    return static_cast<bool>(rest >> flags);
}

std::string CommandLine(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // cmdline separates the arguments with NULs and ends with one; trailing NULs are dropped
    // first, so the join leaves no trailing blank.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> entries;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) {
        return entries;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string id = item->d_name;
        if (id.empty() ||
            !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        ProcessEntry entry;
        entry.pid = std::stoi(id);
        unsigned long flags = 0;
        if (!ReadStat(entry.pid, entry.name, flags) || (flags & kKernelThreadFlag) != 0) {
            continue;
        }
        struct stat info;
        // The owner of /proc/PID stands for the process's user; if stat fails, user stays empty;
        // if the uid has no passwd entry, it is shown as a number.
        if (::stat(("/proc/" + id).c_str(), &info) == 0) {
            const passwd* user = ::getpwuid(info.st_uid);
            entry.user = user != nullptr ? user->pw_name : std::to_string(info.st_uid);
        }
        entry.commandLine = CommandLine(entry.pid);
        if (entry.commandLine.empty()) {
            // A process with no arguments shows its stat name in brackets, so the column is never
            // blank.
            entry.commandLine = "[" + entry.name + "]";
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // readdir returns entries in no defined order, so the list is sorted by pid.
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}

bool ProcessMatches(const ProcessEntry& entry, const std::string& filter) {
    // The fields are joined with blanks, and filter words hold no blanks, so no single word can
    // match across two fields.
    const std::string haystack =
        Lower(std::to_string(entry.pid) + ' ' + entry.name + ' ' + entry.user + ' ' + entry.commandLine);
    std::istringstream words(Lower(filter));
    std::string word;
    // An empty or all-blank filter matches every entry; otherwise each word must occur somewhere,
    // in any field and in any order.
    while (words >> word) {
        if (haystack.find(word) == std::string::npos) {
            return false;
        }
    }
    return true;
}
