/*
 * Builds the three tool controllers over one host and registers their commands. It routes the
 * search dialog's Find All to the find-all controller, and forwards store and window events so the
 * hit list follows the data. Members are built in declaration order, so host_ exists before the
 * controllers that take it.
 */
#include "app/CUtilityTools.h"

#include "settings/CommandIds.h"
#include "view/CMainFrame.h"

CUtilityTools::CUtilityTools(CMainFrame& frame)
    : frame_(frame), host_(frame), findAll_(host_), checksums_(host_), fileCompare_(host_) {
    findAll_.Register(frame_.Commands());
    checksums_.Register(frame_.Commands());
    fileCompare_.Register(frame_.Commands());
    frame_.SetFindAllHandler(
        [this](int inputType, const std::string& text) { return findAll_.Run(inputType, text); });
    frame_.Store().AddListener(this);
    // These connections have no context object and capture this, so the destructor must disconnect
    // them.
    languageApplied_ =
        QObject::connect(&frame_, &CMainFrame::LanguageApplied, [this] { findAll_.ApplyLanguage(); });
    // A change of the address radix shows the cursor anew.
    cursorShown_ =
        QObject::connect(&frame_, &CMainFrame::CursorValuesShown, [this] { findAll_.CursorShown(); });
}

void CUtilityTools::OnSourceChanged() {
    findAll_.DataReplaced();
}

void CUtilityTools::OnDataChanged(const DataChange& change) {
    findAll_.DataChanged(change);
}

// Every hook the constructor set is undone here, so the window never calls into the freed
// controllers.
CUtilityTools::~CUtilityTools() {
    QObject::disconnect(languageApplied_);
    QObject::disconnect(cursorShown_);
    frame_.Store().RemoveListener(this);
    frame_.SetFindAllHandler(nullptr);
    for (int command : {ID_FIND_ALL, ID_VIEW_FIND_RESULTS, ID_CHECKSUMS, ID_COMPARE_FILE}) {
        frame_.Commands().Unregister(command);
    }
}
