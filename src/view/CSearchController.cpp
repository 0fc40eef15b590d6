/*
 * Registers the search, repeat-search and replace commands with their enabled checks, opens the
 * modal search and replace dialogs, and repeats the first history entry from the cursor. history_
 * is passed to the search dialog and read by RepeatSearch.
 */
#include "view/CSearchController.h"

#include "data/CDataStore.h"
#include "data/DataSearch.h"
#include "data/SearchPattern.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "view/CRepDlg.h"
#include "view/CSearchRunner.h"
#include "view/CSrcDlg.h"
#include "view/ISearchHost.h"

void CSearchController::RegisterCommands(CCommandTable& table, ISearchHost& host) {
    // Each lambda holds host by reference, so host must outlive the registered commands.
    table.RegisterSelfChecked(
        ID_SEARCH, [this, &host] { OnSearch(host); }, [this, &host] { return CanSearch(host); });
    table.RegisterSelfChecked(
        ID_SEARCH_FORWARD, [this, &host] { OnForwardSearch(host); },
        [this, &host] { return CanRepeatSearch(host); });
    table.RegisterSelfChecked(
        ID_SEARCH_BACKWARD, [this, &host] { OnBackwardSearch(host); },
        [this, &host] { return CanRepeatSearch(host); });
    table.RegisterSelfChecked(
        ID_REPLACE, [this, &host] { OnReplace(host); }, [this, &host] { return CanReplace(host); });
}

bool CSearchController::CanSearch(ISearchHost& host) const {
    return host.Store().GetDataSize() != 0;
}

bool CSearchController::CanRepeatSearch(ISearchHost& host) const {
    // Repeating needs data and at least one history entry.
    return CanSearch(host) && !history_.IsEmpty();
}

bool CSearchController::CanReplace(ISearchHost& host) const {
    const CDataStore& store = host.Store();
    // In file mode the store must also allow editing; other modes need only data.
    return store.GetDataSize() != 0 && (store.Mode() != CDataStore::kModeFile || store.CanEdit());
}

void CSearchController::OnSearch(ISearchHost& host) {
    if (!CanSearch(host)) {
        return;
    }
    // Modal: exec returns when the dialog closes.
    CSrcDlg dialog(host, history_, host.DialogWindow());
    dialog.exec();
}

bool CSearchController::OnForwardSearch(ISearchHost& host) {
    return RepeatSearch(host, 1);
}

bool CSearchController::OnBackwardSearch(ISearchHost& host) {
    return RepeatSearch(host, -1);
}

bool CSearchController::RepeatSearch(ISearchHost& host, int direction) {
    if (!CanRepeatSearch(host)) {
        return false;
    }
    // The entry is rebuilt with the current endianness and character set, so changing either since
    // the search changes the bytes searched for.
    const SearchHistoryEntry& entry = *history_.First();
    SearchPattern pattern;
    // A nonzero build code gives false without a message.
    if (BuildSearchPattern(entry.inputType, entry.text, host.LittleEndian(), host.CharSet(), pattern) != 0) {
        return false;
    }
    CDataStore& store = host.Store();
    uint64_t offset = 0;
    // false when nothing is found; the cursor stays.
    if (!CSearchRunner::FindFromCursor(host.DialogWindow(), store, store.Pane(store.CurrentPane()).cursor,
                                       pattern, direction, offset)) {
        return false;
    }
    host.MoveCursorTo(offset);
    return true;
}

void CSearchController::OnReplace(ISearchHost& host) {
    if (!CanReplace(host)) {
        return;
    }
    CRepDlg dialog(host, host.DialogWindow());
    dialog.exec();
}
