#pragma once

#include <cstdint>
#include <string>

// Why another process's memory cannot be opened, and the facts that tell it.
enum class ProcessDenial {
    None,
    NoSuchProcess,
    Ended,
    // The Yama security module's ptrace_scope (1, 2 or 3) keeps this program out.
    YamaScope,
    // The process belongs to another user and this program lacks CAP_SYS_PTRACE.
    OtherUser,
    // The process is not dumpable (it said so, or it changed its user ids): only CAP_SYS_PTRACE opens it.
    NotDumpable,
    // Denied for another reason that CAP_SYS_PTRACE would overcome (a security module, a container).
    NoCapability,
};

// What the system says about a process and about this program, gathered when an access was denied.
struct ProcessFacts {
    bool exists = false;
    // A zombie: it has ended but its parent has not collected it yet.
    bool ended = false;
    // -1 when Yama is not in the kernel.
    int yamaScope = -1;
    uint32_t ourUid = 0;
    // The real user id of the process, from its status.
    uint32_t targetUid = 0;
    std::string targetUser;
    // The owner of /proc/PID/status: root instead of the process's user when the process is not dumpable.
    uint32_t procOwnerUid = 0;
    bool hasPtraceCapability = false;
    // This program is an ancestor of the process (it started it, directly or not).
    bool isAncestor = false;
};

// Reads the facts about pid from /proc.
ProcessFacts GatherProcessFacts(int pid);

// The cause of a failed access with errno value error (EPERM/EACCES, ESRCH, ...), by the facts. None when
// error does not tell of a denial or an absent process.
ProcessDenial DiagnoseProcessAccess(const ProcessFacts& facts, int error);
