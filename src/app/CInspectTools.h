#pragma once

#include "utilities/ICopyAsCodeHost.h"
#include "utilities/IInspectorHost.h"
#include "utilities/IMarkListHost.h"

#include <QMetaObject>
#include <memory>

class CMainFrame;
class CMarkKeeper;
class CInspectorController;
class CMarkListController;
class CCopyAsCodeController;

// The daily tools of the window (data inspector, mark list and kept marks, copy as code): their host
// interfaces over the window's public operations, and the controllers created and registered on the window's
// command table. Lives no longer than the window; Shutdown writes the open file's marks when the window goes.
class CInspectTools : public IInspectorHost, public IMarkListHost, public ICopyAsCodeHost {
public:
    explicit CInspectTools(CMainFrame& frame);
    ~CInspectTools() override;
    CInspectTools(const CInspectTools&) = delete;
    CInspectTools& operator=(const CInspectTools&) = delete;

    // Keeps the marks of the open file for its next opening, and whether the inspector is shown in the
    // settings.
    void Shutdown();

    CInspectorController& Inspector() { return *inspector; }

    // IInspectorHost
    CDataStore& InspectedData() override;
    int ViewLittleEndian() const override;
    void AddDock(QDockWidget* dock) override;
    void ShowMessage(const QString& text) override;
    void AfterInspectorWrite() override;
    void FocusData() override;
    // IMarkListHost
    CDataStore& MarkedData() override;
    void JumpToMark(uint64_t offset) override;
    QWidget* MarkListParent() override;
    // ICopyAsCodeHost
    CDataStore& CopiedData() override;
    uint64_t CopyTextLimit() const override;
    std::unique_ptr<ITaskProgress> StartProgress(const QString& label) override;

private:
    CMainFrame& frame;
    std::unique_ptr<CMarkKeeper> keeper;
    std::unique_ptr<CInspectorController> inspector;
    std::unique_ptr<CMarkListController> markList;
    std::unique_ptr<CCopyAsCodeController> copyAsCode;
    QMetaObject::Connection valuesShown;
    QMetaObject::Connection languageApplied;
};
