/*
 * Drives the disassembly dock. It creates the panel on first use and keeps the user's
 * architecture, syntax and base. On each Refresh it decodes through CDisassembler from the start
 * of the selection, or from the cursor without one, and hands the rows to the panel. The panel's
 * signals come back here as choice changes, row activations, copy requests and refresh requests.
 * Between refreshes, anchor and shownEnd bound the instructions listed. The list restarts only
 * when the focus leaves that span, the architecture changes, or a new choice clears anchored.
 */
#include "utilities/CDisasmController.h"

#include "binding/CodeSection.h"
#include "data/CDataStore.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "uikit/Tr.h"
#include "utilities/CDisasmPanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace {

// Upper-case digits after a lower-case prefix: 255 becomes 0xFF.
QString Hex(uint64_t value) {
    return "0x" + QString::number(value, 16).toUpper();
}

} // namespace

CDisasmController::CDisasmController(IDisasmHost& host) : host(host) {}

// The QPointer is null when no panel was made or it was already deleted, and deleting null does
// nothing.
CDisasmController::~CDisasmController() {
    // The dock's handlers call back into this controller.
    delete panel.data();
}

CDisasmPanel* CDisasmController::Panel() const {
    return panel.data();
}

// The Disassembly command has no enable check and shows IsShown as its state; Copy is enabled only
// while the dock is shown with rows selected.
void CDisasmController::Register(CCommandTable& commands) {
    commands.Register(
        ID_VIEW_DISASSEMBLY, [this] { Toggle(); }, nullptr, [this] { return IsShown(); });
    commands.Register(
        ID_DISASM_COPY, [this] { CopySelected(); },
        [this] { return IsShown() && !panel->Table()->selectionModel()->selectedRows().isEmpty(); });
}

// Builds the panel once, hidden, with the current choice shown. Every connection uses the panel as
// its context, so the connections end when the panel is destroyed.
void CDisasmController::EnsurePanel() {
    if (panel) {
        return;
    }
    panel = new CDisasmPanel();
    panel->hide();
    panel->ShowChoice(choice.architecture, choice.syntax, choice.base);
    // Each choice signal copies the current choice, changes one part and passes it through
    // SetUserChoice, which checks it.
    QObject::connect(panel, &CDisasmPanel::ArchitectureChosen, panel, [this](const QString& name) {
        Choice chosen = choice;
        chosen.architecture = name.toStdString();
        SetUserChoice(chosen);
    });
    QObject::connect(panel, &CDisasmPanel::SyntaxChosen, panel, [this](int syntax) {
        Choice chosen = choice;
        chosen.syntax = syntax;
        SetUserChoice(chosen);
    });
    QObject::connect(panel, &CDisasmPanel::BaseEdited, panel,
                     [this](const QString& text) { OnBaseEdited(text); });
    QObject::connect(panel, &CDisasmPanel::RowActivated, panel, [this](int row) { ActivateRow(row); });
    QObject::connect(panel, &CDisasmPanel::CopyRequested, panel, [this] { CopySelected(); });
    QObject::connect(panel, &CDisasmPanel::SizeChanged, panel, [this] { Refresh(); });
    // A dock that becomes visible decodes anew, since Refresh does nothing while the panel is
    // hidden.
    QObject::connect(panel, &QDockWidget::visibilityChanged, panel, [this](bool visible) {
        if (visible) {
            Refresh();
        }
    });
    host.AddDisasmDock(panel);
}

// Flips visibility; after hiding, the Refresh call does nothing because IsShown is then false.
void CDisasmController::Toggle() {
    EnsurePanel();
    panel->setVisible(panel->isHidden());
    Refresh();
}

bool CDisasmController::IsShown() const {
    return panel && !panel->isHidden();
}

// An architecture CDisassembler does not know puts the old choice back into the panel's boxes.
// Otherwise the syntax is normalised to 0 or 1 (5 becomes 0) and shown.
void CDisasmController::SetUserChoice(const Choice& chosen) {
    if (!CDisassembler::IsArchitecture(chosen.architecture)) {
        if (panel) {
            panel->ShowChoice(choice.architecture, choice.syntax, choice.base);
        }
        return;
    }
    choice = chosen;
    choice.syntax = chosen.syntax == 1 ? 1 : 0;
    if (panel) {
        panel->ShowChoice(choice.architecture, choice.syntax, choice.base);
    }
    // Clearing anchored makes Refresh restart the list at the focus under the new choice.
    anchored = false;
    Refresh();
}

// "0x1000" parses as hexadecimal 4096 and "4096" as decimal. Text such as "12g" keeps the old
// base, and SetUserChoice writes that base back into the edit.
void CDisasmController::OnBaseEdited(const QString& text) {
    bool ok = false;
    QString digits = text.trimmed();
    uint64_t value = 0;
    if (digits.startsWith("0x", Qt::CaseInsensitive)) {
        value = digits.mid(2).toULongLong(&ok, 16);
    } else {
        value = digits.toULongLong(&ok, 10);
    }
    Choice chosen = choice;
    if (ok) {
        chosen.base = value;
    }
    // A base that does not parse shows the one in use again.
    SetUserChoice(chosen);
}

// Reopens only when the architecture or the syntax differs from the open one; openSyntax starts at
// -1, which matches neither syntax.
bool CDisasmController::UseArchitecture(const std::string& architecture) {
    if (disassembler.IsOpen() && disassembler.Architecture() == architecture && openSyntax == choice.syntax) {
        return true;
    }
    openSyntax = choice.syntax;
    return disassembler.Open(architecture, choice.syntax == 1 ? CDisassembler::Syntax::kAtt
                                                              : CDisassembler::Syntax::kIntel);
}

// A code section at the focus supplies the architecture and the addresses; otherwise the user's
// architecture and base apply. A decoder that will not open empties the list.
void CDisasmController::Refresh() {
    if (!IsShown()) {
        return;
    }
    const CDataStore& data = host.DisassembledData();
    const PaneSelection& pane = data.Pane(data.CurrentPane());
    const uint64_t size = data.GetDataSize();
    const uint64_t focus = pane.HasSelection() ? std::min(pane.selAnchor, pane.selEnd) : pane.cursor;

    const CodeSection* section = host.CodeSectionAt(focus);
    const std::string architecture = section ? section->architecture : choice.architecture;
    if (!UseArchitecture(architecture)) {
        panel->ShowRows({}, -1);
        return;
    }
    // The list keeps its start while the cursor stays among the instructions it shows.
    if (!anchored || architecture != shownArchitecture || focus < anchor || focus >= shownEnd) {
        anchor = focus;
        // Fixed-width instructions start on their unit, counted from the section or from offset 0.
        const uint64_t origin = section ? section->offset : 0;
        // Rounds the anchor down to the instruction unit: with origin 0x100, a 4-byte unit and
        // focus 0x10B, (0x10B - 0x100) % 4 is 3, so the anchor becomes 0x108.
        anchor -= (anchor - origin) % disassembler.UnitBytes();
        anchored = true;
    }
    // Recorded so the next Refresh can tell whether the architecture changed.
    shownArchitecture = architecture;

    std::vector<CDisasmPanel::Row> rows;
    int highlighted = -1;
    if (anchor < size) {
        // VisibleRows sets both the instruction count and the read length. With 20 rows, up to 20
        // times kMaxInstructionBytes are read, cut at stop.
        const size_t wanted = static_cast<size_t>(panel->VisibleRows());
        // Inside a section the instructions stop at its end.
        uint64_t stop = size;
        if (section) {
            stop = std::min<uint64_t>(size, section->offset + section->size);
        }
        const uint64_t length =
            std::min<uint64_t>(stop - anchor, wanted * CDisassembler::kMaxInstructionBytes);
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        // Only the byte count ReadData reports is decoded.
        const size_t got = static_cast<size_t>(data.ReadData(anchor, bytes.data(), length));
        // Inside a section the section maps the offset to its address; elsewhere the address is
        // base plus offset, so base 0x400000 puts offset 0x10 at 0x400010.
        const uint64_t address = section ? section->AddressOf(anchor) : choice.base + anchor;
        std::vector<DisasmInstruction> instructions;
        disassembler.Decode(bytes.data(), got, address, instructions, wanted);
        uint64_t offset = anchor;
        for (const DisasmInstruction& instruction : instructions) {
            CDisasmPanel::Row row;
            row.offset = offset;
            row.length = instruction.bytes.size();
            row.address = Hex(instruction.address);
            row.bytes = QString::fromStdString(instruction.HexBytes());
            row.text = QString::fromStdString(instruction.Text());
            row.isData = instruction.isData;
            // Highlights the instruction whose bytes cover the focus; the focus - offset < length
            // form stays within unsigned range.
            if (focus >= offset && focus - offset < row.length) {
                highlighted = static_cast<int>(rows.size());
            }
            rows.push_back(row);
            offset += row.length;
        }
        // The end of the last decoded instruction becomes the upper bound for keeping the anchor.
        shownEnd = offset;
    } else {
        // With the anchor past the data nothing is listed, and shownEnd equal to anchor makes any
        // focus restart the list.
        shownEnd = anchor;
    }
    panel->ShowRows(rows, highlighted);
    panel->ShowTitle(
        section ? Tr(T_DISASM_SECTION_TITLE).arg(QString::fromStdString(architecture), Hex(section->address))
                : Tr(T_DISASM_TITLE).arg(QString::fromStdString(architecture)));
}

// Relabels the panel and decodes again so the title takes the new language's text.
void CDisasmController::ApplyLanguage() {
    if (panel) {
        panel->ApplyLanguage();
        Refresh();
    }
}

// The row indexes the rows the panel showed last, so an index outside them is refused.
bool CDisasmController::ActivateRow(int row) {
    if (!panel || row < 0 || row >= static_cast<int>(panel->Rows().size())) {
        return false;
    }
    const CDisasmPanel::Row& shown = panel->Rows()[static_cast<size_t>(row)];
    host.SelectBytes(shown.offset, shown.length);
    return true;
}

// Copies only when the panel returns non-empty text for the selected rows.
bool CDisasmController::CopySelected() {
    if (!panel) {
        return false;
    }
    const QString text = panel->SelectedText();
    if (text.isEmpty()) {
        return false;
    }
    QGuiApplication::clipboard()->setText(text);
    return true;
}
