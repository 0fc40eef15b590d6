/*
 * Compares the window's data with a file the user chooses, working through the host interface, and
 * reports what it found. OnCompareFile asks for a path and passes it to CompareWith. CompareWith
 * clears the old differences and runs CompareWithFile under a progress task. It marks each
 * differing offset through the host, then redraws the marks and builds one message from the
 * result.
 */
#include "utilities/CFileCompareController.h"

#include "data/CDataStore.h"
#include "data/FileCompare.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/IFileCompareHost.h"
#include "utilities/ToolText.h"

#include <QFile>

CFileCompareController::CFileCompareController(IFileCompareHost& host) : host_(host) {}

void CFileCompareController::Register(CCommandTable& commands) {
    commands.Register(ID_COMPARE_FILE, [this]() { OnCompareFile(); });
}

void CFileCompareController::OnCompareFile() {
    const QString path = host_.ChooseFile(ToolText(T_COMPARE_FILE_CHOOSE, host_.Language()));
    if (!path.isEmpty()) {
        CompareWith(path);
    }
}

void CFileCompareController::CompareWith(const QString& path) {
    const int language = host_.Language();
    host_.ClearDifferences();
    uint64_t marked = 0;
    bool partly = false;
    uint64_t runs = 0;
    // Each differing byte is marked, as the comparison with another copy marks them.
    const DifferenceRun mark = [&](uint64_t start, uint64_t length) {
        ++runs;
        // Once partly is set, the loop stops marking, but each later run is still counted and the
        // callback still returns true, so the comparison goes on to count every differing byte and
        // both sizes.
        for (uint64_t at = start; at < start + length && !partly; ++at) {
            // Marking stops at kMarkLimit, which is 4 << 20 = 4194304 offsets, or at the first
            // offset the host refuses.
            if (marked >= kMarkLimit || !host_.AddDifference(at)) {
                partly = true;
            } else {
                ++marked;
            }
        }
        return true;
    };
    FileCompareResult result;
    {
        // The progress task lives only in this block, so it ends before the differences are shown
        // and any message appears.
        std::unique_ptr<ITaskProgress> progress =
            host_.StartProgress(ToolText(T_COMPARE_FILE_RUNNING, language));
        const SearchProgress step = [&progress](uint64_t done, uint64_t total) {
            return progress->Step(done, total);
        };
        // The path goes through QFile::encodeName so that the file system receives the name in its
        // local 8-bit form.
        result = CompareWithFile(host_.Data(), QFile::encodeName(path).toStdString(), mark, &step);
    }
    // This runs even for an unreadable file, so the cleared marks are redrawn as empty.
    host_.ShowDifferences();
    if (!result.readable) {
        host_.ShowMessage(ToolText(T_COMPARE_FILE_UNREADABLE, language).arg(path));
        return;
    }
    QStringList lines;
    if (result.cancelled) {
        lines << ToolText(T_TOOLS_CANCELLED, language);
    }
    // No difference is claimed only when every compared byte matched, the sizes agree and the run
    // finished; a cancelled run without hits reports only the cancel.
    if (result.differingBytes == 0 && result.SameSize() && !result.cancelled) {
        lines << ToolText(T_MSG_NO_DIFFERENCE, language);
    } else if (result.differingBytes > 0) {
        lines << ToolText(T_COMPARE_FILE_DIFFER, language)
                     .arg(CountText(result.differingBytes), CountText(runs));
    }
    if (!result.SameSize()) {
        lines << ToolText(T_COMPARE_FILE_SIZES, language)
                     .arg(CountText(result.dataSize), CountText(result.otherSize));
    }
    // For example, with the limit reached, marked is 4194304 and the message names that count.
    if (partly) {
        lines << ToolText(T_COMPARE_FILE_PARTLY, language).arg(CountText(marked));
    }
    host_.ShowMessage(lines.join(QLatin1Char('\n')));
}
