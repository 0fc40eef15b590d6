#pragma once

#include <string>
#include <vector>

// A running process as the Open Process dialog lists it.
struct ProcessEntry {
    int pid = 0;
    std::string name;
    std::string user;
    // The arguments joined with blanks; the name in brackets when the process shows none.
    std::string commandLine;
};

// The processes under /proc in increasing id order, kernel threads left out.
std::vector<ProcessEntry> ListProcesses();

// Whether every word of filter (blank-separated, any case) occurs in the entry's id, name, user or command
// line.
bool ProcessMatches(const ProcessEntry& entry, const std::string& filter);
