#pragma once

#include "utilities/IChecksumHost.h"
#include "utilities/IFileCompareHost.h"
#include "utilities/IFindAllHost.h"

class CMainFrame;

// The main window as the find-all, checksum and file-comparison tools see it: each tool's narrow host
// interface answered through the window's public operations.
class CToolsHost : public IFindAllHost, public IChecksumHost, public IFileCompareHost {
public:
    explicit CToolsHost(CMainFrame& frame);

    // Shared by the three interfaces.
    const CDataStore& Data() const override;
    int Language() const override;
    int DecimalAddress() const override;
    QWidget* DialogParent() override;
    void ShowMessage(const QString& text) override;
    std::unique_ptr<ITaskProgress> StartProgress(const QString& label) override;
    bool Selection(uint64_t& start, uint64_t& end) const override;

    // IFindAllHost
    int LittleEndian() const override;
    int CharSet() const override;
    void MoveCursorTo(uint64_t offset) override;
    void DockAtBottom(QDockWidget* panel) override;

    // IFileCompareHost
    QString ChooseFile(const QString& title) override;
    void ClearDifferences() override;
    bool AddDifference(uint64_t offset) override;
    void ShowDifferences() override;

private:
    CMainFrame& frame_;
};
