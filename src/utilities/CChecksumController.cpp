/*
 * Runs the Checksums command. Compute takes the host's selection as the range, or the whole data
 * without one, and writes the scope text. It then feeds the range once through one digest per
 * algorithm that CDigest::All lists, under a progress that can cancel, and turns the hexadecimal
 * results into rows. OnChecksums opens the dialog only when Compute succeeded. Every message goes
 * through the host in the language it reports.
 */
#include "utilities/CChecksumController.h"

#include "data/CDataStore.h"
#include "data/StoreDigest.h"
#include "platform/CDigest.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/IChecksumHost.h"
#include "utilities/ToolText.h"

#include <memory>

CChecksumController::CChecksumController(IChecksumHost& host) : host_(host) {}

void CChecksumController::Register(CCommandTable& commands) {
    commands.Register(ID_CHECKSUMS, [this]() { OnChecksums(); });
}

bool CChecksumController::Compute(std::vector<CChecksumDlg::Row>& rows, QString& scope) {
    const int language = host_.Language();
    const CDataStore& data = host_.Data();
    uint64_t start = 0;
    uint64_t end = data.GetDataSize();
    // Selection overwrites start and end when there is one, and end is exclusive: a selection of
    // 0x10 up to 0x20 shows its last byte as 0x1F.
    if (host_.Selection(start, end)) {
        scope = ToolText(T_CHECKSUMS_SELECTION, language)
                    .arg(CountText(end - start), AddressText(start, host_.DecimalAddress()),
                         AddressText(end - 1, host_.DecimalAddress()));
    } else {
        scope = ToolText(T_CHECKSUMS_WHOLE, language).arg(CountText(end));
    }
    // The digests are owned here and handed over as raw pointers in the order of CDigest::All,
    // which the row loop below relies on to pair each name with its result.
    std::vector<std::unique_ptr<CDigest>> owned;
    std::vector<CDigest*> digests;
    for (CDigest::Algorithm algorithm : CDigest::All()) {
        owned.push_back(std::make_unique<CDigest>(algorithm));
        digests.push_back(owned.back().get());
    }
    bool complete = false;
    bool cancelled = false;
    uint64_t skipped = 0;
    {
        // The progress object is destroyed when this block closes, before any message or dialog
        // appears.
        std::unique_ptr<ITaskProgress> progress =
            host_.StartProgress(ToolText(T_CHECKSUMS_RUNNING, language));
        const SearchProgress step = [&](uint64_t done, uint64_t total) {
            // Records a cancel so the failure message below can tell a cancel apart from a range
            // that could not be read.
            cancelled = !progress->Step(done, total);
            return !cancelled;
        };
        // In a process's memory the pages that cannot be read are passed over, and the scope says how much.
        complete = DigestRange(data, start, end - start, digests, &step, &skipped);
    }
    // The skipped count is added only to a finished result, never to a failed one.
    if (complete && skipped > 0) {
        scope += " " + ToolText(T_CHECKSUMS_SKIPPED, language).arg(CountText(skipped));
    }
    if (!complete) {
        host_.ShowMessage(ToolText(cancelled ? T_TOOLS_CANCELLED : T_CHECKSUMS_FAILED, language));
        return false;
    }
    rows.clear();
    for (size_t i = 0; i < digests.size(); ++i) {
        rows.push_back({QString::fromLatin1(CDigest::DisplayName(CDigest::All()[i])),
                        QString::fromStdString(digests[i]->HexResult())});
    }
    return true;
}

void CChecksumController::OnChecksums() {
    std::vector<CChecksumDlg::Row> rows;
    QString scope;
    if (!Compute(rows, scope)) {
        return;
    }
    CChecksumDlg dialog(scope, rows, host_.Language(), host_.DialogParent());
    dialog.exec();
}
