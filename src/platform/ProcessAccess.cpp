/*
 * Explains a denied open of another process's memory. GatherProcessFacts reads this program's
 * effective uid and capabilities, Yama's ptrace_scope and the target's /proc status.
 * DiagnoseProcessAccess then maps those facts and the failing errno to one ProcessDenial. Its
 * checks run in a fixed order, and the first that fits decides.
 */
#include "platform/ProcessAccess.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCapSysPtrace = 19;

std::string ProcPath(int pid, const char* leaf) {
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// The value after "key:" in a /proc status file; empty when absent.
std::string StatusField(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The match is anchored at the start of the line and includes the colon, so a key never
        // matches a longer key that begins with it; the returned text keeps its leading blanks,
        // which the callers skip by stream extraction.
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::string();
}

int ParentOf(int pid) {
    std::istringstream field(StatusField(ProcPath(pid, "status"), "PPid"));
    int parent = 0;
    // A missing status or PPid line leaves parent at 0, which ends the walk in IsAncestor.
    field >> parent;
    return parent;
}

bool IsAncestor(int ancestor, int pid) {
    // Climbs parent by parent until pid 1 or 0 is reached; the hop limit bounds a walk that
    // reaches neither.
    for (int hops = 0; pid > 1 && hops < 4096; ++hops) {
        pid = ParentOf(pid);
        if (pid == ancestor) {
            return true;
        }
    }
    return false;
}

std::string UserName(uint32_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

} // namespace

ProcessFacts GatherProcessFacts(int pid) {
    ProcessFacts facts;
    facts.ourUid = static_cast<uint32_t>(::geteuid());
    std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
    // A failed extraction would store 0, which is a real Yama level, so -1 is set explicitly to
    // mark Yama as absent.
    if (!(scope >> facts.yamaScope)) {
        facts.yamaScope = -1;
    }
    std::istringstream caps(StatusField("/proc/self/status", "CapEff"));
    std::string capsHex;
    caps >> capsHex;
    // CapEff is a hexadecimal bit mask, and an empty or absent field parses as 0, meaning no
    // capability. Example: the mask 80000 has bit 19 set, so hasPtraceCapability becomes true.
    const unsigned long long effective = std::strtoull(capsHex.c_str(), nullptr, 16);
    facts.hasPtraceCapability = (effective >> kCapSysPtrace) & 1;

    struct stat info;
    // The files in /proc/PID belong to root instead of the process's user while it is not dumpable.
    if (pid <= 0 || ::stat(ProcPath(pid, "status").c_str(), &info) != 0) {
        return facts;
    }
    facts.exists = true;
    facts.procOwnerUid = info.st_uid;
    std::istringstream uids(StatusField(ProcPath(pid, "status"), "Uid"));
    // Falls back to the file owner if the Uid line is missing; otherwise the first number on that
    // line, the real uid, replaces it.
    uint32_t realUid = info.st_uid;
    uids >> realUid;
    facts.targetUid = realUid;
    facts.targetUser = UserName(realUid);
    std::istringstream state(StatusField(ProcPath(pid, "status"), "State"));
    std::string letter;
    state >> letter;
    // Only Z (zombie) and X (dead) count as ended; any other state letter counts as alive.
    facts.ended = letter == "Z" || letter == "X";
    facts.isAncestor = IsAncestor(static_cast<int>(::getpid()), pid);
    return facts;
}

ProcessDenial DiagnoseProcessAccess(const ProcessFacts& facts, int error) {
    if (!facts.exists) {
        return ProcessDenial::NoSuchProcess;
    }
    // ESRCH counts as ended even when the status still showed a live process.
    if (facts.ended || error == ESRCH) {
        return ProcessDenial::Ended;
    }
    // Errors other than a denial or an absent process get no diagnosis.
    if (error != EPERM && error != EACCES) {
        return ProcessDenial::None;
    }
    if (facts.hasPtraceCapability) {
        // Only Yama's strictest level stops a program with the capability; else something outside the
        // ptrace rules (a security module) said no.
        return facts.yamaScope == 3 ? ProcessDenial::YamaScope : ProcessDenial::NoCapability;
    }
    // Without the capability, a different real uid alone explains the denial, before dumpability
    // or Yama are looked at.
    if (facts.targetUid != facts.ourUid) {
        return ProcessDenial::OtherUser;
    }
    // Same user, but the status file has another owner: the process is not dumpable.
    if (facts.procOwnerUid != facts.targetUid) {
        return ProcessDenial::NotDumpable;
    }
    // Level 2 and above shut out every process without the capability, and level 1 lets only an
    // ancestor in. Example: with scope 1 and a target started by some other program, the result is
    // YamaScope.
    if (facts.yamaScope >= 2 || (facts.yamaScope == 1 && !facts.isAncestor)) {
        return ProcessDenial::YamaScope;
    }
    return ProcessDenial::NoCapability;
}
