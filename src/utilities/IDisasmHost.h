#pragma once

#include <cstdint>

class CDataStore;
class QDockWidget;
struct CodeSection;

// What the disassembly dock needs of the window: the data with its cursor and selection, the code sections
// the symbol file named, a place for its dock, and a selection of bytes in the view.
class IDisasmHost {
public:
    virtual ~IDisasmHost() = default;
    virtual CDataStore& DisassembledData() = 0;
    // The code section holding a data offset, or null (outside them the user's choice applies).
    virtual const CodeSection* CodeSectionAt(uint64_t offset) const = 0;
    // Puts the dock beside the data, hidden.
    virtual void AddDisasmDock(QDockWidget* dock) = 0;
    // Selects length bytes from offset in the current pane and brings them into view.
    virtual void SelectBytes(uint64_t offset, uint64_t length) = 0;
};
