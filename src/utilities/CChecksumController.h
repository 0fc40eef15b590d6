#pragma once

#include "utilities/CChecksumDlg.h"

#include <vector>

class CCommandTable;
class IChecksumHost;

// Checksums: every digest CDigest knows of the selection, or of the whole data without one, computed in one
// pass over the data on every core with progress and shown in a dialog. Owns the Checksums command.
class CChecksumController {
public:
    explicit CChecksumController(IChecksumHost& host);

    void Register(CCommandTable& commands);

    // Computes the checksums and shows them; nothing is shown when the user cancelled.
    void OnChecksums();
    // The rows of the dialog for the current selection or data; false when cancelled or unreadable (the
    // reason has been told).
    bool Compute(std::vector<CChecksumDlg::Row>& rows, QString& scope);

private:
    IChecksumHost& host_;
};
