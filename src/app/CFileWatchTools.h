#pragma once

#include "utilities/IFileWatchHost.h"

#include <functional>
#include <memory>

class CMainFrame;
class CFileWatchController;

// The watch on the window's open file: its host interface over the window's public operations (the prompt,
// the different data, title, panes and view) and the controller that watches.
class CFileWatchTools : public IFileWatchHost {
public:
    // scriptsBusy: whether a script or macro runs.
    CFileWatchTools(CMainFrame& frame, std::function<bool()> scriptsBusy);
    ~CFileWatchTools() override;
    CFileWatchTools(const CFileWatchTools&) = delete;
    CFileWatchTools& operator=(const CFileWatchTools&) = delete;

    CFileWatchController& Controller() { return *controller_; }

    // IFileWatchHost
    CDataStore& WatchedData() override;
    int Language() const override;
    Answer AskYesNo(const QString& text) override;
    Answer AskYesNoCancel(const QString& text) override;
    void ShowMessage(const QString& text) override;
    QString ChooseSaveName(const QString& title) override;
    bool WriteDataTo(const QString& path) override;
    void ClearDifferences() override;
    bool AddDifference(uint64_t offset) override;
    void ShowDifferences() override;
    void DataReloaded() override;
    bool DataInUse() const override;
    void ReadShownRows() override;

private:
    CMainFrame& frame_;
    std::function<bool()> scriptsBusy_;
    std::unique_ptr<CFileWatchController> controller_;
};
