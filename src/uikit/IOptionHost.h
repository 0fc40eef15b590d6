#pragma once

#include <cstdint>

class CDataStore;
class CEditorSession;
class CDifferenceList;
class CUserPrompt;
class QFont;
class QWidget;
struct DataOutcome;
struct KivranSettings;
struct LogFont;

// What the Option command needs from the main window: the settings it edits, the data store whose source may
// be attached again, the different data kept or cleared, and the window operations that follow what was
// entered (font, float format, key table, language, bars, refresh timer, the symbol file of a new source).
class IOptionHost {
public:
    virtual ~IOptionHost() = default;

    // The session whose settings are given to its store.
    virtual CEditorSession& Session() = 0;
    virtual KivranSettings& Settings() = 0;
    virtual CDataStore& Store() = 0;
    virtual CDifferenceList& Differences() = 0;
    virtual CUserPrompt& Prompt() = 0;
    // Parent of the option sheet.
    virtual QWidget* DialogWindow() = 0;

    virtual const QFont& DisplayFont() const = 0;
    virtual void SetDisplayFont(const LogFont& description) = 0;
    virtual int FloatWidth() const = 0;
    virtual void SetFloatFormat(int width, int precision) = 0;
    // Rebuilds the accelerators from the key table; relabels menus and bars in the current language.
    virtual void BuildAccelerators() = 0;
    virtual void ApplyLanguage() = 0;
    // Every status pane, the undo pane alone, and the view laid out again.
    virtual void RefreshStatus() = 0;
    virtual void ShowUndoPane() = 0;
    virtual void RelayoutView() = 0;
    // The data source's messages after it was attached, and the timer that refreshes a library or shared
    // memory source.
    virtual void ShowOutcome(const DataOutcome& outcome) = 0;
    virtual void StopRefreshTimer() = 0;
    virtual void StartRefreshTimer() = 0;
    // The user guide, and the symbol file configured for the attached source.
    virtual void ShowHelp() = 0;
    virtual void RunSourceSymbolFile() = 0;
};
