/*
 * Offers the mark list command, enabled only while the data has marks, and after the dialog is
 * accepted jumps to the chosen mark.
 */
#include "utilities/CMarkListController.h"

#include "data/CDataStore.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/CMarkListDlg.h"

CMarkListController::CMarkListController(IMarkListHost& host) : host(host) {}

void CMarkListController::Register(CCommandTable& commands) {
    commands.Register(
        ID_MARK_LIST, [this] { ShowList(); }, [this] { return CanShow(); });
}

bool CMarkListController::CanShow() const {
    return !host.MarkedData().Marks().empty();
}

void CMarkListController::ShowList() {
    CMarkListDlg dialog(host.MarkedData(), host.MarkListParent());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // A mark may lie beyond the data after the data shrank with dynamic marks off.
    const uint64_t size = host.MarkedData().GetDataSize();
    if (size > 0) {
        // The target is clamped into the data: with 100 bytes a mark at 150 jumps to offset 99;
        // with no data there is no jump.
        host.JumpToMark(dialog.Target() < size ? dialog.Target() : size - 1);
    }
}
