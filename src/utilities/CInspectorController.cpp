/*
 * Keeps a lazily created inspector dock in step with the host's data. It reads up to eight bytes
 * at the current pane's cursor on each refresh and hands them to CInspectorRows to decode in the
 * chosen byte order. A value typed into the panel comes back through the edit handler, is parsed
 * into bytes and written over the data at the cursor, and the panel is then refreshed. The byte
 * order shown is the view's order, turned around while otherOrder is set. The panel is held
 * through a QPointer, so a dock destroyed elsewhere reads as null.
 */
#include "utilities/CInspectorController.h"

#include "data/CDataStore.h"
#include "data/CInspectorRows.h"
#include "data/DataMessage.h"
#include "data/ValueParse.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/CInspectorPanel.h"

#include <QTimer>

CInspectorController::CInspectorController(IInspectorHost& host) : host(host) {}

CInspectorController::~CInspectorController() {
    // The dock's handlers call back into this controller.
    delete panel.data();
}

CInspectorPanel* CInspectorController::Panel() const {
    return panel.data();
}

void CInspectorController::Register(CCommandTable& commands) {
    commands.Register(
        ID_VIEW_INSPECTOR, [this] { Toggle(); }, nullptr, [this] { return IsShown(); });
}

void CInspectorController::EnsurePanel() {
    if (panel) {
        return;
    }
    // The panel starts hidden so that the first Toggle, which sets visibility to isHidden(), shows
    // it.
    panel = new CInspectorPanel();
    panel->hide();
    // The queued write uses the panel as its context object, so it is dropped if the panel is
    // destroyed before it runs.
    panel->SetEditHandler([this](CInspectorRows::Kind kind, const QString& text) {
        // Written after the table has finished the edit that reported it.
        QTimer::singleShot(0, panel, [this, kind, text] { WriteValue(kind, text); });
    });
    QObject::connect(panel, &CInspectorPanel::ByteOrderToggled, panel, [this] { ToggleByteOrder(); });
    // Refresh does nothing while the dock is hidden, so the rows are filled again whenever it
    // becomes visible, for example when its dock tab is brought forward.
    QObject::connect(panel, &QDockWidget::visibilityChanged, panel, [this](bool visible) {
        if (visible) {
            Refresh();
        }
    });
    host.AddDock(panel);
}

void CInspectorController::Toggle() {
    EnsurePanel();
    // Refresh runs after the change of visibility; when the dock has just been hidden it returns
    // at once.
    panel->setVisible(panel->isHidden());
    Refresh();
}

bool CInspectorController::IsShown() const {
    return panel && !panel->isHidden();
}

bool CInspectorController::LittleEndian() const {
    const bool view = host.ViewLittleEndian() != 0;
    // For example, a little-endian view with otherOrder set gives false, so the rows are decoded
    // big-endian.
    return otherOrder ? !view : view;
}

void CInspectorController::ToggleByteOrder() {
    otherOrder = !otherOrder;
    Refresh();
}

bool CInspectorController::CanWrite() const {
    const CDataStore& data = host.InspectedData();
    // Only file-backed data asks the store whether it may be edited; every other mode counts as
    // writable here.
    if (data.Mode() == CDataStore::kModeFile) {
        return data.CanEdit();
    }
    return true;
}

void CInspectorController::Refresh() {
    if (!IsShown()) {
        return;
    }
    const CDataStore& data = host.InspectedData();
    unsigned char bytes[8] = {0};
    // Near the end of the data fewer than eight bytes may be read, and count tells Rows how many
    // are valid; the rest of the buffer stays zero.
    const uint64_t count = data.ReadData(data.Pane(data.CurrentPane()).cursor, bytes, sizeof bytes);
    panel->ShowRows(CInspectorRows::Rows(bytes, static_cast<size_t>(count), LittleEndian()), CanWrite());
    panel->ShowByteOrder(LittleEndian(), otherOrder);
}

void CInspectorController::ApplyLanguage() {
    if (panel) {
        panel->ApplyLanguage();
        Refresh();
    }
}

bool CInspectorController::WriteValue(int kind, const QString& text) {
    // The kind arrives as a plain int and is checked before it is cast to a Kind.
    if (kind < 0 || kind >= CInspectorRows::kKindCount) {
        return false;
    }
    CDataStore& data = host.InspectedData();
    const uint64_t cursor = data.Pane(data.CurrentPane()).cursor;
    const QString cannotWrite =
        QString::fromStdString(DataMessageText(DataMessage::CannotWrite, CTextTable::Language()));
    bool written = false;
    if (!CanWrite()) {
        host.ShowMessage(cannotWrite);
    } else {
        std::vector<unsigned char> bytes;
        const int code = CInspectorRows::Parse(static_cast<CInspectorRows::Kind>(kind), text.toStdString(),
                                               LittleEndian(), bytes);
        // Parse errors are reported before the bounds check. The bounds check tests cursor first,
        // so the later subtraction cannot wrap. For example, with 10 bytes of data, cursor 8 and a
        // 4-byte value, 4 > 10 - 8 = 2, so the write is refused.
        if (code != kParseOk) {
            host.ShowMessage(QString::fromStdString(ParseErrorText(code, CTextTable::Language())));
        } else if (bytes.empty() || cursor >= data.GetDataSize() ||
                   bytes.size() > data.GetDataSize() - cursor) {
            // Only bytes that are there are overwritten; the data never grows here.
            host.ShowMessage(cannotWrite);
        } else if (data.WriteData(cursor, bytes.data(), bytes.size(), 1, 0) != bytes.size()) {
            // A write that stores fewer bytes than were parsed also counts as a failure.
            host.ShowMessage(cannotWrite);
        } else {
            written = true;
            // The host is told only after every parsed byte was written.
            host.AfterInspectorWrite();
        }
    }
    // The rows show what the data holds now, also after a refusal.
    Refresh();
    return written;
}
