#pragma once

#include <functional>

class CDataView;
class CEditorSession;
class CMyDialogBar;

// What the size and type bar selects: the unit size and type of the session's rows (each size remembers the
// type last chosen with it), and the SYMBOL button that follows the symbol rows. The data area keeps each
// pane's top row on the same data across a change.
class CSizeTypeSwitch {
public:
    // view: the data area (may be null before the window is created).
    CSizeTypeSwitch(CMyDialogBar& bar, CEditorSession& session, std::function<CDataView*()> view);

    // A size or type button was chosen (or the bar set as if it had been).
    void OnCommand(int command);
    // With symbol rows the SYMBOL button is shown and selected (the view switches to SYMBOL); without, the
    // view goes back to 1BYTE if it showed SYMBOL and the button is hidden.
    void FollowSymbols();

private:
    CMyDialogBar& bar_;
    CEditorSession& session_;
    std::function<CDataView*()> view_;
    // The size and type shown before the last change.
    int lastSizeIndex_ = -1;
    int lastTypeIndex_ = -1;
};
