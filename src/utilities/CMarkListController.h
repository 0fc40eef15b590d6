#pragma once

#include "utilities/IMarkListHost.h"

class CCommandTable;

// Jump/Search > Mark List: the marks with their names in a dialog that jumps to, renames and removes them.
class CMarkListController {
public:
    explicit CMarkListController(IMarkListHost& host);

    void Register(CCommandTable& commands);
    bool CanShow() const;
    void ShowList();

private:
    IMarkListHost& host;
};
