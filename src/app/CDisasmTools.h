#pragma once

#include "utilities/IDisasmHost.h"

#include <QMetaObject>
#include <memory>

class CMainFrame;
class CDisasmController;

// The disassembly dock of the window: its host interface over the window's public operations and the
// controller registered on the window's command table, with its choices taken from the settings and given
// back at the end.
class CDisasmTools : public IDisasmHost {
public:
    explicit CDisasmTools(CMainFrame& frame);
    ~CDisasmTools() override;
    CDisasmTools(const CDisasmTools&) = delete;
    CDisasmTools& operator=(const CDisasmTools&) = delete;

    // Keeps whether the dock is shown and the user's choices in the settings.
    void Shutdown();

    CDisasmController& Controller() { return *controller; }

    // IDisasmHost
    CDataStore& DisassembledData() override;
    const CodeSection* CodeSectionAt(uint64_t offset) const override;
    void AddDisasmDock(QDockWidget* dock) override;
    void SelectBytes(uint64_t offset, uint64_t length) override;

private:
    CMainFrame& frame;
    std::unique_ptr<CDisasmController> controller;
    QMetaObject::Connection cursorShown;
    QMetaObject::Connection languageApplied;
};
