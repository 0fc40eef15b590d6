/*
 * Turns the editor's commands into changes of the session's data store. Each handler builds a
 * short-lived CEditCommands or CNavigator over the store and the row layout, and Apply then shows
 * the result's notices, redraws the data view, keeps a moved cursor on screen and updates the
 * host's address, size and undo panes. RegisterCommands binds each command id to its handler and
 * its enabling check. A copy builds the clipboard text first, converts it to UTF-8 when needed,
 * then fills a shared copy block with the raw bytes, which Paste reads back from this session's
 * block or from one opened by its default name.
 */
#include "view/CEditActions.h"

#include "data/CNavigator.h"
#include "data/DataMessage.h"
#include "data/ValueFormat.h"
#include "session/CEditorSession.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "uikit/CUserPrompt.h"
#include "uikit/Tr.h"
#include "view/CDataView.h"
#include "view/CInputDlg2.h"
#include "view/CJumpDlg.h"
#include "view/CLongTaskProgress.h"
#include "view/IEditHost.h"

#include "platform/CodePage932.h"
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cctype>
#include <new>

namespace {
// How long, in milliseconds, a copy waits to acquire the shared copy block before telling the user
// it cannot allocate.
const int kCopyTimeoutMs = 2000;
// Pieces in which a long copy reads its bytes and converts its text.
const uint64_t kCopyFillBytes = 1 << 20;
const size_t kConvertBytes = 1 << 20;
// The longest clipboard text a copy builds.
uint64_t g_copyTextLimit = CEditActions::kDefaultCopyTextLimit;

} // namespace

// The limit is held in a file-scope variable, so it applies to every CEditActions at once;
// CopySelection refuses any text longer than it.
void CEditActions::SetCopyTextLimit(uint64_t bytes) {
    g_copyTextLimit = bytes;
}

uint64_t CEditActions::CopyTextLimit() {
    return g_copyTextLimit;
}

void CEditActions::RegisterCommands(CCommandTable& table) {
    // Each handler checks its own enabling again, so a key bound to a grey command changes nothing.
    const auto hasData = [this] { return HasData(); };
    const auto canCopy = [this] { return CanCopy(); };
    // Enables the mark navigation commands only while the store holds at least one mark.
    const auto hasMarks = [this] { return !host.Session().Store().Marks().empty(); };
    table.RegisterSelfChecked(
        ID_WRITE, [this] { Write(); }, [this] { return CanWrite(); });
    table.RegisterSelfChecked(
        ID_CUT, [this] { Cut(); }, canCopy);
    table.RegisterSelfChecked(
        ID_COPY, [this] { Copy(); }, canCopy);
    table.RegisterSelfChecked(
        ID_PASTE, [this] { Paste(); }, [this] { return CanPaste(); });
    table.RegisterSelfChecked(
        ID_SELECT_ALL, [this] { SelectAll(); }, hasData);
    table.RegisterSelfChecked(
        ID_JUMP_TO, [this] { JumpTo(); }, hasData);
    table.RegisterSelfChecked(
        ID_JUMP_TOP, [this] { host.JumpTop(); }, hasData);
    table.RegisterSelfChecked(
        ID_JUMP_END, [this] { host.JumpEnd(); }, hasData);
    // One row per offset-jump command: how many bytes are read at the cursor and whether the value
    // counts from the cursor or from the start.
    const struct {
        int command;
        int width;
        bool relative;
    } offsetJumps[] = {{ID_OFFSET_1BYTE_ABS, 1, false}, {ID_OFFSET_2BYTE_ABS, 2, false},
                       {ID_OFFSET_4BYTE_ABS, 4, false}, {ID_OFFSET_1BYTE_REL, 1, true},
                       {ID_OFFSET_2BYTE_REL, 2, true},  {ID_OFFSET_4BYTE_REL, 4, true}};
    for (const auto& jump : offsetJumps) {
        // Each handler captures its table row by value, so it still holds its width and mode after
        // the loop has ended.
        table.RegisterSelfChecked(
            jump.command, [this, jump] { OffsetJump(jump.width, jump.relative); }, hasData);
    }
    table.RegisterSelfChecked(
        ID_MARK_TOGGLE, [this] { ToggleMark(); }, hasData);
    table.RegisterSelfChecked(
        ID_MARK_NEXT, [this] { NextMark(); }, hasMarks);
    table.RegisterSelfChecked(
        ID_MARK_PREV, [this] { PrevMark(); }, hasMarks);
    table.RegisterSelfChecked(
        ID_MARK_REMOVE_ALL, [this] { RemoveAllMarks(); }, hasMarks);
    RegisterUndoAndInput(table);
}

// The handlers hold references to the session's store and settings, so the session must live as
// long as the command table.
void CEditActions::RegisterUndoAndInput(CCommandTable& table) {
    CDataStore& store = host.Session().Store();
    table.RegisterSelfChecked(
        ID_UNDO, [this] { UndoRedo(false); }, [&store] { return store.CanUndo(); });
    table.RegisterSelfChecked(
        ID_REDO, [this] { UndoRedo(true); }, [&store] { return store.CanRedo(); });
    KivranSettings& settings = host.Session().Settings();
    table.RegisterSelfChecked(
        ID_FAST_INPUT,
        [this, &settings, &store] {
            // Flips only the fast-input-off bit and hands the whole flag set to the store, so both
            // keep the same value.
            settings.optionFlags ^= KivranSettings::kFastInputOff;
            store.SetOptionFlags(settings.optionFlags);
            host.UpdateCommandStates();
        },
        [this] {
            const CRowLayout& layout = host.Session().Layout();
            return (layout.SizeIndex() == kSize1Byte && layout.TypeIndex() == kTypeHex && CanWrite()) ||
                   layout.TypeIndex() == kTypeText;
        },
        [&settings] { return !(settings.optionFlags & KivranSettings::kFastInputOff); });
}

// offset is where the undone or redone change took place, as the store reports it; nothing happens
// when there is nothing to undo or redo.
void CEditActions::UndoRedo(bool redo) {
    CDataStore& store = host.Session().Store();
    uint64_t offset = 0;
    const bool done = redo ? store.Redo(offset) : store.Undo(offset);
    if (!done) {
        return;
    }
    // Drops a half-typed hex digit, so that it does not combine with the restored bytes.
    host.Session().ResetPendingNibble();
    const int pane = store.CurrentPane();
    PaneSelection& s = store.Pane(pane);
    // Collapses the selection to the cursor, since the old range may no longer match the data.
    s.selAnchor = s.selEnd = s.cursor;
    // Relayout comes first: the size may have changed, and MoveCursorTo checks the offset against
    // the new scroll ranges.
    host.DataView()->Relayout();
    // Clamped, because an undo may shrink the data: offset 100 with 80 bytes left puts the cursor
    // at 80.
    host.DataView()->MoveCursorTo(pane, std::min(offset, store.GetDataSize()));
    host.ShowSizePane(static_cast<int64_t>(store.GetDataSize()));
    host.ShowUndoPane();
}

CEditActions::CEditActions(IEditHost& host) : host(host) {}

// Read afresh on each call, so an edit always uses the current settings and format.
EditOptions CEditActions::Options() const {
    EditOptions o;
    o.insertMode = host.Session().Settings().insertMode;
    o.decimalAddress = host.Session().DecimalAddress();
    o.format.littleEndian = host.Session().LittleEndian();
    o.format.charSet = host.Session().Settings().charSet;
    o.format.floatWidth = host.Session().FloatWidth();
    o.format.floatPrecision = host.Session().FloatPrecision();
    o.nameColumnChars = host.Session().Layout().NameChars();
    return o;
}

void CEditActions::Apply(const EditResult& result) {
    // Each notice is shown as its own message, in the current language, before anything is
    // redrawn.
    for (const DataNotice& notice : result.notices) {
        host.Prompt().Message(host.DialogWindow(),
                              QString::fromStdString(DataNoticeText(notice, CTextTable::Language())));
    }
    if (result.sizeChanged || result.dataChanged) {
        host.DataView()->Relayout();
    } else {
        host.DataView()->RepaintAll();
    }
    // Keep the moved cursor on screen.
    const int pane = host.Session().Store().CurrentPane();
    const uint64_t cursor = host.Session().Store().Pane(pane).cursor;
    // A cursor at the data size, one past the last byte, is not scrolled to. Example: cursor on
    // row 50 in a 20-row pane gives half 10 and top row 40; on row 5 the top row is 0.
    if (result.cursorMoved && !host.DataView()->IsVisible(pane, cursor) &&
        cursor < host.Session().Store().GetDataSize()) {
        const uint64_t row = host.Session().Layout().RowIndexOf(cursor);
        const uint64_t half = static_cast<uint64_t>(host.DataView()->PaneRows(pane) / 2);
        host.DataView()->ScrollToRow(pane, row > half ? row - half : 0);
        host.DataView()->RepaintAll();
    }
    host.ShowAddressPane();
    host.ShowSizePane(static_cast<int64_t>(host.Session().Store().GetDataSize()));
    host.ShowUndoPane();
}

void CEditActions::MoveCursor(uint64_t offset) {
    host.DataView()->MoveCursorTo(host.Session().Store().CurrentPane(), offset);
}

void CEditActions::TypeText(const QString& text) {
    // With fast input turned off, typed text changes nothing.
    if (host.Session().Settings().optionFlags & KivranSettings::kFastInputOff) {
        return;
    }
    const CRowLayout& layout = host.Session().Layout();
    CEditCommands commands(host.Session().Store(), layout);
    // Hex digits are typed only in one-byte hexadecimal rows; any other character is skipped.
    const bool hex = layout.SizeIndex() == kSize1Byte && layout.TypeIndex() == kTypeHex;
    const bool textType = layout.TypeIndex() == kTypeText;
    // nibble carries a half-typed byte between calls: it is read from the session once and written
    // back after every digit.
    int nibble = host.Session().PendingNibble();
    for (const QChar c : text) {
        if (hex && c.unicode() < 0x80 && std::isxdigit(c.unicode())) {
            Apply(commands.TypeHexDigit(static_cast<char>(c.unicode()), nibble, Options()));
            host.Session().SetPendingNibble(nibble);
        }
    }
    if (textType) {
        // In text rows the whole text is converted to code page 932 and split into character
        // codes, each typed as its own edit.
        for (uint32_t code : CEditCommands::CharacterCodes(CodePage932::FromUtf8(text.toStdString()))) {
            Apply(commands.TypeCharacter(code, Options()));
        }
    }
}

void CEditActions::DeleteKey() {
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    if (!commands.CanDelete()) {
        return;
    }
    // Asks for confirmation unless the settings turn it off; anything but Ok cancels the delete.
    if (!(host.Session().Settings().optionFlags & KivranSettings::kNoDeleteConfirmation) &&
        host.Prompt().AskOkCancel(host.DialogWindow(), QString::fromStdString(CTextTable::Text(
                                                           T_MSG_REALLY_DELETE))) != CUserPrompt::Ok) {
        return;
    }
    Apply(commands.DeleteSelectionOrUnit());
}

// At offset 0 there is nothing to the left, so nothing happens.
void CEditActions::Backspace() {
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    if (host.Session().Store().Pane(host.Session().Store().CurrentPane()).cursor == 0) {
        return;
    }
    // The step left is applied before DeleteKey, so a refused or cancelled delete leaves the
    // cursor one step to the left.
    Apply(commands.StepLeftForBackspace());
    DeleteKey();
}

bool CEditActions::CanWrite() const {
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    return commands.CanWrite();
}

void CEditActions::Write() {
    OpenWriteDialogAt(host.Session().Store().Pane(host.Session().Store().CurrentPane()).cursor);
}

void CEditActions::OpenWriteDialogAt(uint64_t offset) {
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    // An offset equal to the data size is allowed: writing may start at the end of the data.
    if (!commands.CanWrite() || offset > host.Session().Store().GetDataSize()) {
        return;
    }
    const EditOptions options = Options();
    const WriteTarget target = commands.PrepareWrite(offset, options);
    CInputDlg2 dialog(target, host.Session().DecimalAddress(), target.littleEndian,
                      host.Session().Settings().charSet, host.Prompt(), host.DialogWindow());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The bytes go to the start of the unit PrepareWrite found, not to the raw offset.
    Apply(commands.ApplyWrite(target.unitStart, dialog.Bytes(), options));
}

// Copying needs a non-empty selection in the current pane.
bool CEditActions::CanCopy() const {
    const PaneSelection& s = host.Session().Store().Pane(host.Session().Store().CurrentPane());
    return s.selAnchor != s.selEnd;
}

bool CEditActions::CopySelection() {
    if (!CanCopy()) {
        return false;
    }
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    uint64_t start = 0, end = 0;
    commands.SelectionRange(start, end);
    // The selection end is clamped to the data size; count is the number of bytes the copy block
    // will hold.
    end = std::min(end, host.Session().Store().GetDataSize());
    const uint64_t count = end > start ? end - start : 0;
    const EditOptions options = Options();
    // A text that cannot be held is refused before anything is built, and nothing is copied then.
    const uint64_t length = commands.CopyTextLength(start, end, options);
    if (length > g_copyTextLimit) {
        host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_COPY_TOO_LARGE));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CLongTaskProgress progress(host.DialogWindow(), Tr(T_MSG_COPYING));
    // The text, its conversion and the copied bytes take a third of the bar each.
    auto phase = [&progress](int index) {
        return [&progress, index](uint64_t done, uint64_t total) {
            const double part = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
            return progress.Step(static_cast<uint64_t>((index + part) * 1e6), 3000000);
        };
    };
    // The text is built once, straight into the bytes the clipboard is given: no second copy of it is made.
    QByteArray text;
    CopyTextStatus status = CopyTextStatus::NoMemory;
    try {
        // Allocating length bytes may throw; status then stays NoMemory and the user is told the
        // copy is too large.
        text = QByteArray(static_cast<qsizetype>(length), Qt::Uninitialized);
        uint64_t written = 0;
        status = commands.CopyTextInto(start, end, options, phase(0), text.data(), length, written);
        // Trimmed to what was actually written, which may be less than the measured length.
        text.truncate(static_cast<qsizetype>(written));
    } catch (const std::bad_alloc&) {
        text = QByteArray();
    }
    // Conversion runs only when the text was fully built.
    const bool converted = status == CopyTextStatus::Done && ToClipboardBytes(text, phase(1));
    if (!converted) {
        QApplication::restoreOverrideCursor();
        // Cancelled: nothing to say. Otherwise the text could not be held after all.
        if (!progress.Cancelled()) {
            host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_COPY_TOO_LARGE));
        }
        return false;
    }
    // The text is ready: only now are the other copies asked to give up their block.
    if (!host.Session().CopyBlock().Acquire(host.Session().Channel(), count, kCopyTimeoutMs)) {
        QApplication::restoreOverrideCursor();
        host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_CANNOT_ALLOCATE));
        return false;
    }
    if (!FillCopyBlock(start, count, phase(2))) {
        // Cancelled while the bytes were copied, or the block closed by a later copy elsewhere: no
        // half-filled block is left for a paste.
        host.Session().CopyBlock().Close();
        QApplication::restoreOverrideCursor();
        return false;
    }
    QApplication::restoreOverrideCursor();
    // Offered as plain text bytes only: a receiving program that wants another form has them converted when
    // it asks.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), text);
    // QByteArray is implicitly shared, so dropping the local copy leaves the bytes with the mime
    // data.
    text = QByteArray();
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

// Returns false when the block is not open, when the user cancels, or when the block was replaced
// while events ran.
bool CEditActions::FillCopyBlock(uint64_t start, uint64_t count, const CopyTextProgress& progress) {
    unsigned char* block = host.Session().CopyBlock().WritableBytes();
    if (block == nullptr) {
        return false;
    }
    // In blocks, so that a long copy from a slow data source shows its progress and can be cancelled.
    for (uint64_t done = 0; done < count;) {
        const uint64_t part = std::min<uint64_t>(count - done, kCopyFillBytes);
        const uint64_t read = host.Session().Store().ReadData(start + done, block + done, part);
        // done is advanced first, so the zeroed range is the unread tail of this piece: part
        // 1048576 with 1000000 read zeroes the last 48576 bytes.
        done += part;
        if (read < part) {
            // What the data source does not give stays zero, as in one read of the whole.
            std::fill(block + done - (part - read), block + done, 0);
        }
        // No progress step after the last piece; a false return from the progress dialog means
        // cancelled.
        if (done < count && !progress(done, count)) {
            return false;
        }
        // While the progress dialog let events through, another copy may have asked for the block to be
        // closed (it is copying itself): this copy is then over.
        if (host.Session().CopyBlock().WritableBytes() != block) {
            return false;
        }
    }
    return true;
}

// Returns false on cancel or when memory runs out; text is replaced only after a full conversion.
bool CEditActions::ToClipboardBytes(QByteArray& text, const CopyTextProgress& progress) {
    // Plain text on the clipboard is UTF-8. Hexadecimal rows and most others are ASCII, the same bytes in
    // both: they stay as they are. A text with code page 932 characters is converted in pieces that end after
    // a line break (never inside a double-byte character).
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        return true;
    }
    try {
        QByteArray utf8;
        utf8.reserve(text.size());
        qsizetype position = 0;
        while (position < text.size()) {
            // Each piece is at most kConvertBytes long.
            qsizetype cut = std::min<qsizetype>(text.size(), position + kConvertBytes);
            if (cut < text.size()) {
                const qsizetype lineEnd = text.lastIndexOf('\n', cut - 1);
                // When the piece holds a line break, it ends right after the last one: from 0,
                // with the last '\n' at 1048000, the piece is 1048001 bytes.
                if (lineEnd >= position) {
                    cut = lineEnd + 1;
                }
            }
            const std::string piece(text.constData() + position, static_cast<size_t>(cut - position));
            const std::string converted = CodePage932::ToUtf8(piece);
            utf8.append(converted.data(), static_cast<qsizetype>(converted.size()));
            position = cut;
            // Progress is reported only between pieces, not after the last one.
            if (position < text.size() &&
                !progress(static_cast<uint64_t>(position), static_cast<uint64_t>(text.size()))) {
                return false;
            }
        }
        // text now holds the UTF-8 bytes; the old buffer is freed with utf8.
        text.swap(utf8);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CEditActions::Copy() {
    CopySelection();
}

// Deletes only after a successful copy, and only where deleting is allowed.
void CEditActions::Cut() {
    if (!CopySelection()) {
        return;
    }
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    if (commands.CanDelete()) {
        Apply(commands.DeleteSelectionOrUnit());
    }
}

// Pasting needs insert and delete to be allowed, plus either this session's own copy block or one
// under the default name, made by another copy of the program.
bool CEditActions::CanPaste() const {
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    if (!commands.CanInsertOrDelete()) {
        return false;
    }
    return host.Session().CopyBlock().IsOpen() || CCopyBlock::Exists(CCopyBlock::DefaultName());
}

void CEditActions::Paste() {
    if (!CanPaste()) {
        return;
    }
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    // This session's own block is preferred over one opened by name.
    if (host.Session().CopyBlock().IsOpen()) {
        Apply(commands.PasteBytes(host.Session().CopyBlock().Bytes(), host.Session().CopyBlock().Count()));
        return;
    }
    CCopyBlock other = CCopyBlock::OpenForReading(CCopyBlock::DefaultName());
    // When the block opened by name is not open, PasteBytes gets a null pointer and a count of 0.
    Apply(commands.PasteBytes(other.IsOpen() ? other.Bytes() : nullptr, other.IsOpen() ? other.Count() : 0));
}

void CEditActions::SelectAll() {
    CEditCommands commands(host.Session().Store(), host.Session().Layout());
    if (commands.CanSelectAll()) {
        Apply(commands.SelectAll());
    }
}

bool CEditActions::HasData() const {
    return host.Session().Store().GetDataSize() != 0;
}

void CEditActions::JumpTo() {
    if (!HasData()) {
        return;
    }
    const uint64_t cursor = host.Session().Store().Pane(host.Session().Store().CurrentPane()).cursor;
    // The dialog starts at the cursor, knows the data size and the address form, and gets the
    // address source when offsets are addresses.
    CJumpDlg dialog(cursor, host.Session().Store().GetDataSize(), host.Session().DecimalAddress(),
                    host.Prompt(), host.DialogWindow(), host.DataView()->AddressSource());
    if (dialog.exec() == QDialog::Accepted) {
        MoveCursor(dialog.Target());
    }
}

void CEditActions::OffsetJump(int width, bool relative) {
    CNavigator navigator(host.Session().Store(), host.Session().Layout());
    uint64_t target = 0;
    // Beeps when there is no data or when the navigator finds no valid target.
    if (!HasData() || !navigator.OffsetJump(width, relative, host.Session().LittleEndian(), target)) {
        host.Prompt().Beep();
        return;
    }
    MoveCursor(target);
}

void CEditActions::ToggleMark() {
    CNavigator navigator(host.Session().Store(), host.Session().Layout());
    // Repaints only when a mark actually changed.
    if (HasData() && navigator.ToggleMark()) {
        host.DataView()->RepaintAll();
    }
}

void CEditActions::NextMark() {
    CNavigator navigator(host.Session().Store(), host.Session().Layout());
    uint64_t target = 0;
    // The cursor moves only when the navigator finds a mark in that direction.
    if (navigator.NextMark(target)) {
        MoveCursor(target);
    }
}

void CEditActions::PrevMark() {
    CNavigator navigator(host.Session().Store(), host.Session().Layout());
    uint64_t target = 0;
    if (navigator.PrevMark(target)) {
        MoveCursor(target);
    }
}

void CEditActions::RemoveAllMarks() {
    CNavigator navigator(host.Session().Store(), host.Session().Layout());
    // Repaints only when there were marks to remove.
    if (navigator.RemoveAllMarks()) {
        host.DataView()->RepaintAll();
    }
}
