#pragma once

#include <QString>
#include <cstdint>

class CDataStore;

// What watching the open file needs from the window: the data, questions and messages (through the window's
// prompt, so that tests answer them), a file name to save the edited data under, the window's list of
// different data, and a refresh of title, panes and view after the data was read anew.
class IFileWatchHost {
public:
    enum Answer { Yes, No, Cancel };

    virtual ~IFileWatchHost() = default;

    virtual CDataStore& WatchedData() = 0;
    virtual int Language() const = 0;
    virtual Answer AskYesNo(const QString& text) = 0;
    virtual Answer AskYesNoCancel(const QString& text) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // Empty when the user cancelled.
    virtual QString ChooseSaveName(const QString& title) = 0;
    // Writes the edited data to path, with progress for a long write that Esc stops; false, after saying
    // why, when it failed or was stopped.
    virtual bool WriteDataTo(const QString& path) = 0;

    // The different data the view paints: emptied, then filled offset by offset (false when an offset does
    // not fit the list), then shown.
    virtual void ClearDifferences() = 0;
    virtual bool AddDifference(uint64_t offset) = 0;
    virtual void ShowDifferences() = 0;
    // The data was read anew in place: title, status panes and the view follow, keeping their rows.
    virtual void DataReloaded() = 0;
    // Something reads or changes the data meanwhile (a long command letting events through, a script run,
    // a modal dialog): the data is not replaced under it, the look at the file waits.
    virtual bool DataInUse() const = 0;
    // The rows shown are read again from the data (after a save, whose file the rows are to be compared with
    // after a later change).
    virtual void ReadShownRows() = 0;
};
