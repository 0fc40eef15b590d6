#pragma once

#include "data/CDisassembler.h"
#include "utilities/IDisasmHost.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <string>

class CCommandTable;
class CDisasmPanel;

// View > Disassembly: a dock listing the machine code from the cursor (or the start of the selection)
// onwards, as many instructions as fit. Inside a code section the symbol file named, the section's
// architecture and addresses are used (the dock's title says so); elsewhere the architecture, x86 syntax and
// base address (the address of offset 0) the user chose. The list keeps its first instruction while the
// cursor moves among the instructions it shows, highlighting the one under the cursor, and starts again at
// the cursor when it leaves them. Return or a double click selects an instruction's bytes in the view; the
// selected rows copy as text.
class CDisasmController {
public:
    struct Choice {
        std::string architecture = "x86-64";
        int syntax = 0; // 0 Intel, 1 AT&T
        uint64_t base = 0;
    };

    explicit CDisasmController(IDisasmHost& host);
    ~CDisasmController();

    void Register(CCommandTable& commands);
    void Toggle();
    bool IsShown() const;
    // Decodes again from the cursor (it moved, or the data or the symbols changed).
    void Refresh();
    void ApplyLanguage();

    const Choice& UserChoice() const { return choice; }
    // An unknown architecture name keeps the one chosen before.
    void SetUserChoice(const Choice& chosen);
    // Selects the bytes of a shown row in the view; false for a row that is not there.
    bool ActivateRow(int row);
    // Puts the selected rows on the clipboard; false when none is selected.
    bool CopySelected();

    CDisasmPanel* Panel() const;

private:
    void EnsurePanel();
    void OnBaseEdited(const QString& text);
    // Opens the decoder for an architecture and the chosen syntax, when it is not the one open.
    bool UseArchitecture(const std::string& architecture);

    IDisasmHost& host;
    QPointer<CDisasmPanel> panel;
    Choice choice;
    CDisassembler disassembler;
    int openSyntax = -1;
    // The first shown instruction and the end of the last, as data offsets.
    uint64_t anchor = 0;
    uint64_t shownEnd = 0;
    bool anchored = false;
    std::string shownArchitecture;
};
