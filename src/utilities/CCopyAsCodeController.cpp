/*
 * Puts the current pane's selection on the clipboard in one of four text forms. Register ties each
 * Copy As command to CopyAs with its form, and to CanCopy for enabling. CopyAs checks the text
 * length against the host's limit and sizes a byte array to exactly that length. CCodeFormatter
 * then reads the data and writes into the array under a progress that can stop it. The finished
 * bytes go to the clipboard as plain text.
 */
#include "utilities/CCopyAsCodeController.h"

#include "data/CDataStore.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "uikit/Tr.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <new>

CCopyAsCodeController::CCopyAsCodeController(ICopyAsCodeHost& host) : host(host) {}

void CCopyAsCodeController::Register(CCommandTable& commands) {
    const std::pair<int, CCodeFormatter::Form> forms[] = {{ID_COPY_AS_C, CCodeFormatter::kCArray},
                                                          {ID_COPY_AS_PYTHON, CCodeFormatter::kPythonBytes},
                                                          {ID_COPY_AS_HEX, CCodeFormatter::kHexString},
                                                          {ID_COPY_AS_BASE64, CCodeFormatter::kBase64}};
    for (const auto& [command, form] : forms) {
        // Copied into a local because C++17 lambdas cannot capture structured bindings.
        const CCodeFormatter::Form chosen = form;
        commands.Register(
            command, [this, chosen] { CopyAs(chosen); }, [this] { return CanCopy(); });
    }
}

bool CCopyAsCodeController::CanCopy() const {
    const CDataStore& data = host.CopiedData();
    const PaneSelection& s = data.Pane(data.CurrentPane());
    // The selection only has to start inside the data; its end is clamped later, so a selection
    // from 10 to 50 in 30 bytes of data copies 20.
    return s.HasSelection() && std::min(s.selAnchor, s.selEnd) < data.GetDataSize();
}

bool CCopyAsCodeController::CopyAs(CCodeFormatter::Form form) {
    if (!CanCopy()) {
        return false;
    }
    CDataStore& data = host.CopiedData();
    const PaneSelection& s = data.Pane(data.CurrentPane());
    const uint64_t start = std::min(s.selAnchor, s.selEnd);
    const uint64_t end = std::min(std::max(s.selAnchor, s.selEnd), data.GetDataSize());
    const uint64_t count = end - start;
    const uint64_t limit = host.CopyTextLimit();
    // Refused before anything is read, with Copy's own message.
    if (CCodeFormatter::TextLength(form, count) > limit) {
        host.ShowMessage(Tr(T_MSG_COPY_TOO_LARGE));
        return false;
    }
    // The progress may be null; the step lambda then always continues.
    std::unique_ptr<ITaskProgress> progress = host.StartProgress(Tr(T_MSG_COPYING));
    // The text is built once, straight into the bytes the clipboard is given (plain ASCII text): no wide or
    // second copy of it is ever made.
    QByteArray text;
    // Stays NoMemory if allocating the array throws, which leads to the too-large message below.
    CopyTextStatus status = CopyTextStatus::NoMemory;
    try {
        // Sized exactly to TextLength and left uninitialised; BuildInto writes the text into this
        // buffer.
        text = QByteArray(static_cast<qsizetype>(CCodeFormatter::TextLength(form, count)), Qt::Uninitialized);
        status = CCodeFormatter::BuildInto(
            form,
            [&data](uint64_t offset, unsigned char* buffer, uint64_t length) {
                return data.ReadData(offset, buffer, length);
            },
            start, count,
            [&progress](uint64_t done, uint64_t total) { return !progress || progress->Step(done, total); },
            text.data());
    } catch (const std::bad_alloc&) {
        text = QByteArray();
    }
    // The progress ends before any message or clipboard change.
    progress.reset();
    // A stop through the progress returns quietly, without a message.
    if (status == CopyTextStatus::Aborted) {
        return false;
    }
    if (status != CopyTextStatus::Done) {
        host.ShowMessage(Tr(T_MSG_COPY_TOO_LARGE));
        return false;
    }
    // The clipboard takes ownership of the mime data.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), text);
    text = QByteArray();
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}
