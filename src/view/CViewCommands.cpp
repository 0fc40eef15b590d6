/*
 * Registers the view commands in a CCommandTable and carries out those that change more than one
 * part of the window. Each pair of format commands comes from a loop over 0 and 1. The value picks
 * the command id and the setting its check predicate compares with. The cursor commands come from
 * a table of command and key pairs. Every handler gets the data area through host.DataView() when
 * it runs, not when it is registered.
 */
#include "view/CViewCommands.h"

#include "session/CEditorSession.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "view/CCursorMover.h"
#include "view/CDataView.h"
#include "view/IViewCommandsHost.h"

#include <QApplication>

CViewCommands::CViewCommands(IViewCommandsHost& host) : host(host) {}

void CViewCommands::RegisterCommands(CCommandTable& table) {
    // False while the data area does not exist; it is the check of Split and the predicate of
    // Change Window.
    const auto isSplit = [this] { return host.DataView() && host.DataView()->IsSplit(); };
    table.Register(
        ID_VIEW_2_WINDOW,
        [this] {
            host.DataView()->ToggleSplit();
            // Checks are refreshed after the toggle, so the split item follows the new state.
            host.UpdateFormatChecks();
        },
        nullptr, isSplit);
    table.RegisterSelfChecked(
        ID_VIEW_CHANGE_WINDOW, [this] { host.DataView()->ChangeWindow(); }, isSplit);
    RegisterFormatCommands(table);
    RegisterCursorCommands(table);
}

void CViewCommands::RegisterFormatCommands(CCommandTable& table) {
    CEditorSession& session = host.Session();
    // 0 registers Big Endian and 1 Little Endian. Each item is checked when session.LittleEndian()
    // equals its value, so exactly one of the two is checked.
    for (int little : {0, 1}) {
        table.Register(
            little ? ID_LITTLE_ENDIAN : ID_BIG_ENDIAN, [this, little] { host.SetByteOrder(little); }, nullptr,
            [&session, little] { return session.LittleEndian() == little; });
    }
    for (int decimal : {0, 1}) {
        table.Register(
            decimal ? ID_ADDRESS_DEC : ID_ADDRESS_HEX, [this, decimal] { SetDecimalAddress(decimal); },
            nullptr, [&session, decimal] { return session.DecimalAddress() == decimal; });
    }
    // 0 registers the Shift JIS item and 1 the Unicode item, each compared with settings.charSet.
    for (int charSet : {0, 1}) {
        table.Register(
            charSet == 0 ? ID_CHARSET_SJIS : ID_CHARSET_UNICODE, [this, charSet] { SetCharSet(charSet); },
            nullptr, [&session, charSet] { return session.Settings().charSet == charSet; });
    }
}

void CViewCommands::RegisterCursorCommands(CCommandTable& table) {
    const struct {
        int command;
        CCursorMover::Key move;
    } moves[] = {{ID_CURSOR_LEFT, CCursorMover::Left},      {ID_CURSOR_RIGHT, CCursorMover::Right},
                 {ID_CURSOR_UP, CCursorMover::Up},          {ID_CURSOR_DOWN, CCursorMover::Down},
                 {ID_CURSOR_LINE_HOME, CCursorMover::Home}, {ID_CURSOR_LINE_END, CCursorMover::End}};
    for (const auto& m : moves) {
        // The pair is copied into the handler, so the loop's array need not outlive it.
        table.Register(m.command, [this, m] {
            // Shift is read from the application's modifiers at the moment the command runs.
            host.DataView()->CursorKey(m.move, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        });
    }
    // false pages up and true pages down.
    table.Register(ID_CURSOR_PAGE_UP, [this] { host.DataView()->PageKey(false); });
    table.Register(ID_CURSOR_PAGE_DOWN, [this] { host.DataView()->PageKey(true); });
}

// Relayouts and refreshes the address pane on every call, even when the radix does not change.
void CViewCommands::SetDecimalAddress(int value) {
    host.Session().SetDecimalAddress(value);
    host.UpdateFormatChecks();
    host.DataView()->Relayout();
    host.ShowAddressPane();
}

void CViewCommands::SetCharSet(int value) {
    KivranSettings& settings = host.Session().Settings();
    // Repaints only on a real change. Checks are refreshed either way, so choosing the current set
    // keeps its check.
    if (settings.charSet != value) {
        settings.charSet = value;
        host.ShowCharSetPane();
        host.DataView()->RepaintAll();
    }
    host.UpdateFormatChecks();
}
