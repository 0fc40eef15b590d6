/*
 * Connects a disassembly controller to the main frame. The constructor builds the controller,
 * restores its architecture, syntax and base from settings, registers its commands and hooks frame
 * signals for cursor and language updates; Shutdown writes that state back to settings. The
 * destructor drops both connections and unregisters the two commands. The remaining methods give
 * the controller access to the frame's data store, code sections, dock area and byte selection.
 */
#include "app/CDisasmTools.h"

#include "binding/CKvrVMan.h"
#include "settings/CommandIds.h"
#include "utilities/CDisasmController.h"
#include "view/CDataView.h"
#include "view/CMainFrame.h"

#include <QDockWidget>

CDisasmTools::CDisasmTools(CMainFrame& frame) : frame(frame) {
    controller = std::make_unique<CDisasmController>(*this);
    CDisasmController::Choice choice;
    choice.architecture = frame.Settings().disasmArch;
    choice.syntax = frame.Settings().disasmSyntax;
    // The stored signed base is reinterpreted as unsigned here, and Shutdown casts it back, so the
    // value round-trips.
    choice.base = static_cast<uint64_t>(frame.Settings().disasmBase);
    controller->SetUserChoice(choice);
    controller->Register(frame.Commands());
    // The lambdas hold a raw pointer, so the destructor body disconnects them before the
    // controller member is destroyed.
    CDisasmController* shown = controller.get();
    cursorShown =
        QObject::connect(&frame, &CMainFrame::CursorValuesShown, &frame, [shown] { shown->Refresh(); });
    languageApplied =
        QObject::connect(&frame, &CMainFrame::LanguageApplied, &frame, [shown] { shown->ApplyLanguage(); });
    if (frame.Settings().disasmShown) {
        controller->Toggle();
    }
}

CDisasmTools::~CDisasmTools() {
    QObject::disconnect(cursorShown);
    QObject::disconnect(languageApplied);
    for (int command : {ID_VIEW_DISASSEMBLY, ID_DISASM_COPY}) {
        frame.Commands().Unregister(command);
    }
}

void CDisasmTools::Shutdown() {
    KivranSettings& settings = frame.Settings();
    settings.disasmShown = controller->IsShown() ? 1 : 0;
    settings.disasmArch = controller->UserChoice().architecture;
    settings.disasmSyntax = controller->UserChoice().syntax;
    settings.disasmBase = static_cast<int64_t>(controller->UserChoice().base);
}

CDataStore& CDisasmTools::DisassembledData() {
    return frame.Store();
}

const CodeSection* CDisasmTools::CodeSectionAt(uint64_t offset) const {
    return frame.Symbols().CodeSectionAt(offset);
}

void CDisasmTools::AddDisasmDock(QDockWidget* dock) {
    dock->setParent(&frame);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    // Docks start hidden, and Toggle decides when they appear.
    dock->hide();
}

void CDisasmTools::SelectBytes(uint64_t offset, uint64_t length) {
    CDataStore& data = frame.Store();
    // A zero length or an offset at or past the end does nothing.
    if (length == 0 || offset >= data.GetDataSize()) {
        return;
    }
    // The length is clipped to the data. With 100 bytes, offset 98 and length 4 give length 2,
    // selEnd 100 and cursor 99.
    length = std::min<uint64_t>(length, data.GetDataSize() - offset);
    PaneSelection& pane = data.Pane(data.CurrentPane());
    // The cursor goes to the instruction's first byte first, so that the view scrolls it into sight; then the
    // selection covers its bytes with the cursor on the last, as a selection made with Shift does.
    pane.selAnchor = pane.selEnd = pane.cursor = offset;
    frame.MoveCursorTo(offset);
    pane.selAnchor = offset;
    pane.selEnd = offset + length;
    pane.cursor = offset + length - 1;
    frame.DataView()->RepaintAll();
    frame.ShowAddressPane();
}
