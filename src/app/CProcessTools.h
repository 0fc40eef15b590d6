#pragma once

#include "utilities/IProcessHost.h"
#include "utilities/IRegionsHost.h"

#include <QMetaObject>

#include <memory>

class CFileCommands;
class CMainFrame;
class CProcessController;
class CRegionsController;

// Open Process, Run Program and the Regions dock on the window: their host interfaces over the window's
// public operations and the file commands' "Save changes ?", and their controllers registered on the window's
// command table.
class CProcessTools : public IProcessHost, public IRegionsHost {
public:
    CProcessTools(CMainFrame& frame, CFileCommands& files);
    ~CProcessTools() override;
    CProcessTools(const CProcessTools&) = delete;
    CProcessTools& operator=(const CProcessTools&) = delete;

    CProcessController& Controller() { return *controller; }
    CRegionsController& Regions() { return *regions; }

    // IProcessHost
    CDataStore& ProcessData() override;
    int Language() const override;
    // IRegionsHost
    const CDataStore& RegionData() const override;
    void AddRegionsDock(QDockWidget* dock) override;
    void JumpTo(uint64_t offset) override;
    QWidget* DialogParent() override;
    void ShowMessage(const QString& text) override;
    QString ChooseProgram() override;
    bool MayReplaceData() override;
    void AfterProcessOpened() override;

private:
    CMainFrame& frame;
    CFileCommands& files;
    std::unique_ptr<CProcessController> controller;
    std::unique_ptr<CRegionsController> regions;
    QMetaObject::Connection cursorShown;
    QMetaObject::Connection languageApplied;
};
