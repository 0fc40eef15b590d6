/*
 * Applies the bar's size and type choice to the session and the data view. A size command narrows
 * the offered types to those allowed for that size and, if the checked type is no longer allowed,
 * checks the session's type for the size. Then the session and the view get the pair, and the view
 * also learns the previous pair. FollowSymbols drives this same path by checking a size button and
 * calling OnCommand.
 */
#include "view/CSizeTypeSwitch.h"

#include "data/ValueFormat.h"
#include "session/CEditorSession.h"
#include "settings/CommandIds.h"
#include "view/CCmdRadioButton.h"
#include "view/CDataView.h"
#include "view/CMyDialogBar.h"

CSizeTypeSwitch::CSizeTypeSwitch(CMyDialogBar& bar, CEditorSession& session, std::function<CDataView*()> view)
    : bar_(bar), session_(session), view_(std::move(view)) {}

void CSizeTypeSwitch::OnCommand(int command) {
    const int size = bar_.SizeIndex();
    // Only size commands reshape the type set; a type command keeps the current size.
    if (CMyDialogBar::SizeIndexOfCommand(command) >= 0) {
        // With no size checked (-1), the mask of size 0 is used.
        const int mask = CRowLayout::AllowedTypeMask(size < 0 ? 0 : size);
        bar_.ShowTypes(mask);
        const int type = bar_.TypeIndex();
        if (type < 0 || !((mask >> type) & 1)) {
            bar_.CheckType(session_.TypeForSize(size));
        }
    }
    const int type = bar_.TypeIndex();
    if (size < 0 || type < 0) {
        return;
    }
    session_.SetSizeAndType(size, type);
    if (CDataView* view = view_()) {
        // The view needs the previous pair to keep each pane's top row, so lastSizeIndex_ and
        // lastTypeIndex_ are updated only after this call.
        view->ApplyLayout(lastSizeIndex_, lastTypeIndex_);
    }
    lastSizeIndex_ = size;
    lastTypeIndex_ = type;
    session_.ResetPendingNibble();
}

void CSizeTypeSwitch::FollowSymbols() {
    if (session_.Symbols().GetSymbolRows() > 0) {
        // Shown and selected, as if clicked.
        bar_.ShowSymbolButton(true);
        bar_.CheckSize(kSizeSymbol);
        OnCommand(ID_SIZE_SYMBOL);
        return;
    }
    if (bar_.SizeIndex() == kSizeSymbol) {
        bar_.CheckSize(kSize1Byte);
        OnCommand(ID_SIZE_1BYTE);
    }
    // Unchecked before hiding so a hidden SYMBOL button cannot stay the checked size.
    bar_.SizeButton(kSizeSymbol)->SetCheck(false);
    bar_.ShowSymbolButton(false);
}
