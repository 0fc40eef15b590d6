#pragma once

#include "data/FindAll.h"
#include "utilities/CFindResultsPanel.h"

#include <QPointer>
#include <cstdint>
#include <string>

class CCommandTable;
class IFindAllHost;

// Find all: every occurrence of a typed value in the selection (or the whole data without one), listed in a
// results panel under the data. Owns the Find All and Find Results commands.
class CFindAllController {
public:
    explicit CFindAllController(IFindAllHost& host);
    ~CFindAllController();
    CFindAllController(const CFindAllController&) = delete;
    CFindAllController& operator=(const CFindAllController&) = delete;

    void Register(CCommandTable& commands);

    // Asks for a value and finds it.
    void OnFindAll();
    // Finds every occurrence of text (code page 932) typed in an input type and shows them. False when the
    // text does not parse (the parse error has been shown) or is empty.
    bool Run(int inputType, const std::string& text);
    // Shows or hides the results panel.
    void ToggleResults();
    // Other data replaced the data searched: the listed offsets mean nothing now, so the list empties.
    void DataReplaced();
    // The data changed: the listed hits follow the change, and hits it broke or made are dropped or added.
    void DataChanged(const DataChange& change);
    // The panel's title and headings in the interface language.
    void ApplyLanguage();
    // The window shows the cursor anew: when the address radix changed meanwhile, the offsets are shown in
    // it.
    void CursorShown();
    bool ResultsShown() const;
    // Null until the first run.
    CFindResultsPanel* Panel() const { return panel_.data(); }

private:
    CFindResultsPanel* EnsurePanel();

    IFindAllHost& host_;
    QPointer<CFindResultsPanel> panel_;
    int lastInputType_ = 0;
    // What the listed hits were found as, and where.
    SearchPattern pattern_;
    FindAllScope scope_;
    // The address radix the listed offsets were last shown in.
    int shownDecimal_ = -1;
};
