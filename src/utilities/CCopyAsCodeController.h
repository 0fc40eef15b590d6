#pragma once

#include "data/CCodeFormatter.h"
#include "utilities/ICopyAsCodeHost.h"

class CCommandTable;

// Edit > Copy As: the selection onto the clipboard as a C array, a Python bytes literal, a hexadecimal string
// or Base64. Refused like Copy when the text would be longer than Copy allows; long selections show progress
// and Esc stops them.
class CCopyAsCodeController {
public:
    explicit CCopyAsCodeController(ICopyAsCodeHost& host);

    void Register(CCommandTable& commands);
    bool CanCopy() const;
    // True when the text reached the clipboard.
    bool CopyAs(CCodeFormatter::Form form);

private:
    ICopyAsCodeHost& host;
};
