/*
 * Builds the text shown when a process cannot be opened, or when memory at an address cannot be
 * read, in English when language is 1 and in Japanese for every other value. ProcessDenialText
 * picks the sentence by the kind of denial and hands the Yama case to YamaText, which picks it by
 * the ptrace_scope level in facts. ProcessAddressText writes the address in hex and adds a reason
 * chosen by the errno value. No state is kept; each call returns a new string.
 */
#include "data/ProcessDenialText.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Levels 1 and 2 have their own sentences, and every other level value gets the default sentence
// with the number written into it.
std::string YamaText(const ProcessFacts& facts, const std::string& pid, bool english) {
    // Only the default branch uses this text; levels 1 and 2 name their number inside the fixed
    // sentence.
    const std::string level = std::to_string(facts.yamaScope);
    switch (facts.yamaScope) {
    case 1:
        return english
                   ? "Not permitted to open process " + pid +
                         ": the Yama ptrace_scope is 1 (restricted), which lets a program open only its own "
                         "descendants (start the program with File > Run Program) or processes that allowed "
                         "it with prctl(PR_SET_PTRACER); otherwise CAP_SYS_PTRACE is needed"
                   : "プロセス " + pid +
                         " を開く許可がありません: Yama の ptrace_scope が 1 (制限付き) のため、"
                         "開けるのは自分の子孫のプロセス (ファイル > プログラムを実行 で起動) か、"
                         "prctl(PR_SET_PTRACER) で許可したプロセスだけです。それ以外には CAP_SYS_PTRACE "
                         "が必要です";
    case 2:
        return english ? "Not permitted to open process " + pid +
                             ": the Yama ptrace_scope is 2 (admin-only), which lets only a program with "
                             "CAP_SYS_PTRACE open another process"
                       : "プロセス " + pid +
                             " を開く許可がありません: Yama の ptrace_scope が 2 (管理者のみ) のため、"
                             "CAP_SYS_PTRACE を持つプログラムしか他のプロセスを開けません";
    default:
        return english ? "Not permitted to open process " + pid + ": the Yama ptrace_scope is " + level +
                             " (no attach), which lets no program open another process until the system "
                             "restarts"
                       : "プロセス " + pid + " を開く許可がありません: Yama の ptrace_scope が " + level +
                             " (アタッチ禁止) のため、システムを再起動するまでどのプログラムも他のプロセスを"
                             "開けません";
    }
}

} // namespace

std::string ProcessDenialText(ProcessDenial denial, const ProcessFacts& facts, int pid, int language) {
    // Any value other than 1 gives Japanese, so 0, 2 or -1 all give the same text.
    const bool english = language == 1;
    const std::string id = std::to_string(pid);
    switch (denial) {
    // With no denial there is no cause to tell, and the result is an empty string.
    case ProcessDenial::None:
        return std::string();
    case ProcessDenial::NoSuchProcess:
        return english ? "No such process: " + id : "プロセス " + id + " はありません";
    case ProcessDenial::Ended:
        return english ? "The process " + id + " has ended" : "プロセス " + id + " は終了しました";
    case ProcessDenial::YamaScope:
        return YamaText(facts, id, english);
    // The owner's name from facts goes into the text as it is, inside the parentheses.
    case ProcessDenial::OtherUser:
        return english ? "Not permitted to open process " + id + ": it belongs to another user (" +
                             facts.targetUser + "), which needs CAP_SYS_PTRACE (run as root)"
                       : "プロセス " + id + " を開く許可がありません: 別のユーザー (" + facts.targetUser +
                             ") のプロセスを開くには CAP_SYS_PTRACE が必要です (root で実行)";
    case ProcessDenial::NotDumpable:
        return english
                   ? "Not permitted to open process " + id +
                         ": it is not dumpable (it said so with prctl(PR_SET_DUMPABLE), or it changed its "
                         "user or group ids), which only CAP_SYS_PTRACE overcomes"
                   : "プロセス " + id +
                         " を開く許可がありません: ダンプ不可のプロセスです (prctl(PR_SET_DUMPABLE) による"
                         "か、ユーザー ID やグループ ID を変えたため)。開くには CAP_SYS_PTRACE が必要です";
    case ProcessDenial::NoCapability:
        return english ? "Not permitted to open process " + id + ": this needs CAP_SYS_PTRACE"
                       : "プロセス " + id + " を開く許可がありません: CAP_SYS_PTRACE が必要です";
    }
    // This is reached only for a denial value outside the listed cases, such as one cast from an
    // integer, and it gives the same empty string as None.
    return std::string();
}

std::string ProcessAddressText(uint64_t address, int error, int language) {
    // "0x" plus at most 16 hex digits plus the terminator is 19 chars, which fits in 24. Address
    // 0x7fff0000 gives "0x7FFF0000", in uppercase and without zero padding.
    char at[24];
    std::snprintf(at, sizeof at, "0x%" PRIX64, address);
    const bool english = language == 1;
    // These two errno values get a fixed reason about mapping and readability. Any other value,
    // such as EPERM, gets the system's strerror text.
    if (error == EFAULT || error == EIO) {
        return english
                   ? std::string("The memory at ") + at + " cannot be reached (not mapped, or not readable)"
                   : std::string("アドレス ") + at +
                         " のメモリーにはアクセスできません (マップされていないか、"
                         "読めません)";
    }
    return english
               ? std::string("The memory at ") + at + " cannot be reached: " + std::strerror(error)
               : std::string("アドレス ") + at + " のメモリーにはアクセスできません: " + std::strerror(error);
}
