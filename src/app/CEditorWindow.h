#pragma once

#include "app/CQtTranslations.h"
#include "compare/CCompareController.h"
#include "options/COptionController.h"
#include "print/CPrintController.h"
#include "session/CEditorSession.h"
#include "view/CEditActions.h"
#include "view/CFileCommands.h"
#include "view/CMainFrame.h"
#include "view/CSearchController.h"
#include "view/CSymbolController.h"
#include "view/CViewCommands.h"

#include <memory>

class CDisasmTools;
class CFileWatchTools;
class COverviewTools;
class CInspectTools;
class CProcessTools;
class CUserPrompt;
class CUtilityTools;
class QSocketNotifier;

// One editor window and everything it is made of: the session below it, the main window, and the controllers
// of its commands (file, edit, search, symbols and macros, compare, print, options, and the daily tools),
// each given the window through its own host interface and registered in the window's command table, and Qt's
// own texts in the window's language. The link to other running copies is answered here: comparison requests
// go to the compare controller, closing a copy block to the session's block.
class CEditorWindow {
public:
    // prompt null: message boxes.
    explicit CEditorWindow(CUserPrompt* prompt = nullptr);
    ~CEditorWindow();
    CEditorWindow(const CEditorWindow&) = delete;
    CEditorWindow& operator=(const CEditorWindow&) = delete;

    // Creates the window's bars and data area and puts the daily tools on it, then starts answering other
    // copies. False when it failed.
    bool Create();
    // Before the window goes: keeps the open file's marks and whether the inspector is shown.
    void Shutdown();

    CEditorSession& Session() { return *session_; }
    CMainFrame& Frame() { return *frame_; }
    CEditActions& Edit() { return edit_; }
    CFileCommands& Files() { return files_; }
    CSearchController& Search() { return search_; }
    // The symbol and macro commands and the script runs.
    CSymbolController& Scripts() { return scripts_; }
    // Compare another, its two list commands, and the answers to other copies' comparisons.
    CCompareController& Compare() { return compare_; }
    // Print, Print Preview and Printer Setting, with the preview window.
    CPrintController& Printing() { return printing_; }
    // The options command with its sheet.
    COptionController& Options() { return options_; }
    // The overview strip and the statistics; null until Create.
    COverviewTools* Overview() { return overview_.get(); }
    // Find all, checksums and compare with a file; the inspector, the mark list and copy as code. Present
    // once Create succeeded.
    CUtilityTools& Utilities() { return *utilities_; }
    CInspectTools& InspectTools() { return *inspectTools_; }
    // Open Process; present once Create succeeded.
    CProcessTools& ProcessTools() { return *processTools_; }
    // The watch on the open file; present once Create succeeded.
    CFileWatchTools& FileWatch() { return *fileWatch_; }

private:
    void StartChannel();
    int64_t OnInstanceMessage(uint32_t message, int64_t arg1, int64_t arg2);

    std::unique_ptr<CEditorSession> session_;
    std::unique_ptr<CMainFrame> frame_;
    CEditActions edit_;
    CFileCommands files_;
    CSymbolController scripts_;
    CSearchController search_;
    CViewCommands viewCommands_;
    CCompareController compare_;
    CPrintController printing_;
    COptionController options_;
    QSocketNotifier* channelNotifier_ = nullptr;
    // Made once the window has its data area; goes before the window.
    std::unique_ptr<COverviewTools> overview_;
    CQtTranslations qtTranslations_;
    // Made by Create over the main window, and gone before it.
    std::unique_ptr<CUtilityTools> utilities_;
    std::unique_ptr<CInspectTools> inspectTools_;
    std::unique_ptr<CDisasmTools> disasmTools_;
    std::unique_ptr<CProcessTools> processTools_;
    std::unique_ptr<CFileWatchTools> fileWatch_;
};
