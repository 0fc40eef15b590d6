/*
 * Runs Print, Print Preview and Printer Setting for the main window behind IPrintHost, and serves
 * the preview window as its IPreviewHost. A CPrintDocument is built fresh from the host's current
 * data and settings for every count, print, render and lookup. Page counting stores
 * previewGeometry, which later rendering and offset lookup use, and tells an open preview its page
 * size. The preview is held through a QPointer, which goes null when the window is deleted.
 */
#include "print/CPrintController.h"

#include "data/CDataStore.h"
#include "print/CPrevJumpDlg.h"
#include "print/CPreviewFrm.h"
#include "print/CPrintDialogs.h"
#include "print/CPrnLayout.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "settings/KivranSettings.h"
#include "uikit/CCommandTable.h"
#include "uikit/CUserPrompt.h"
#include "uikit/IPrintHost.h"
#include "uikit/Tr.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <algorithm>

namespace {

// Copies the four margins, line spacing and font from the settings into print options.
PrintOptions OptionsOf(const KivranSettings& s) {
    PrintOptions o;
    for (size_t i = 0; i < 4; ++i) {
        o.margins.margin[i] = s.margin[i];
    }
    o.margins.betweenLine = s.betweenLine;
    o.font = s.printFont;
    return o;
}

void StoreOptions(const PrintOptions& o, KivranSettings& s) {
    for (size_t i = 0; i < 4; ++i) {
        // Clamped to 0 to 9999 before narrowing to int16_t: 12000 is stored as 9999, -5 as 0.
        s.margin[i] = static_cast<int16_t>(std::clamp(o.margins.margin[i], 0, 9999));
    }
    s.betweenLine = static_cast<int16_t>(std::clamp(o.margins.betweenLine, 0, 9999));
    s.printFont = o.font;
}

bool IsPdf(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat;
}

} // namespace

CPrintController::CPrintController(IPrintHost& owner)
    : host(owner), ownDialogs(std::make_unique<CPrintDialogs>()), dialogs(ownDialogs.get()) {}

// The preview is detached before it is deleted, so the window being destroyed holds no reference
// to this controller.
CPrintController::~CPrintController() {
    if (preview) {
        preview->DetachHost();
        delete preview.data();
    }
}

void CPrintController::RegisterCommands(CCommandTable& table) {
    const auto canPrint = [this] { return CanPrint(); };
    table.RegisterSelfChecked(
        ID_FILE_PRINT, [this] { OnPrint(); }, canPrint);
    table.RegisterSelfChecked(
        ID_FILE_PRINT_PREVIEW, [this] { OnPrintPreview(); }, canPrint);
    table.RegisterSelfChecked(
        ID_FILE_PRINT_SETUP, [this] { OnPrinterSetup(); }, canPrint);
}

void CPrintController::SetDialogs(CPrintDialogs* replacement) {
    // Null restores the dialogs this controller owns.
    dialogs = replacement ? replacement : ownDialogs.get();
}

CPrintDocument CPrintController::Document() const {
    CPrintDocument document(host.Store());
    document.SetLayout(host.Layout());
    ValueFormatOptions format;
    format.littleEndian = host.LittleEndian();
    format.charSet = host.Settings().charSet;
    format.floatWidth = host.FloatWidth();
    format.floatPrecision = host.FloatPrecision();
    document.SetFormat(format);
    document.SetDecimalAddress(host.DecimalAddress());
    document.SetOptions(OptionsOf(host.Settings()));
    document.SetLanguage(CTextTable::Language());
    return document;
}

// A default printer is used at high resolution only if the resulting QPrinter is valid; otherwise
// the PDF printer is made.
std::unique_ptr<QPrinter> CPrintController::NewDefaultPrinter() {
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        auto native = std::make_unique<QPrinter>(printer, QPrinter::HighResolution);
        if (native->isValid()) {
            return native;
        }
    }
    // No printer on this machine: the pages are laid out on an A4 sheet and printed to a PDF file.
    return CPrintDocument::MakePdfPrinter(QString());
}

// The kept printer is preferred; otherwise the new printer is owned by the caller's owned pointer
// and dies with it.
QPrinter* CPrintController::ObtainPrinter(std::unique_ptr<QPrinter>& owned) const {
    if (keptPrinter) {
        return keptPrinter.get();
    }
    owned = NewDefaultPrinter();
    return owned.get();
}

bool CPrintController::CountPages(int64_t& count) {
    std::unique_ptr<QPrinter> owned;
    QPrinter* printer = ObtainPrinter(owned);
    return printer && CountPagesOn(*printer, count);
}

bool CPrintController::CountPagesOn(const QPrinter& printer, int64_t& count) {
    if (!printer.isValid()) {
        return false;
    }
    const CPrintDocument document = Document();
    // Stored so that rendering and offset lookups use the same geometry as the last count.
    previewGeometry = document.Measure(printer, true);
    if (preview) {
        preview->SetPageSize(static_cast<int>(previewGeometry.pageRect.Width()),
                             static_cast<int>(previewGeometry.pageRect.Height()));
    }
    count = document.PageCount(previewGeometry);
    return true;
}

void CPrintController::OnPrint() {
    int64_t count = 0;
    std::unique_ptr<QPrinter> owned;
    QPrinter* printer = ObtainPrinter(owned);
    if (!printer || !CountPagesOn(*printer, count)) {
        return;
    }
    if (IsPdf(*printer)) {
        const QString path = QString::fromStdString(host.Store().FilePath());
        // For an open file "/data/dump.bin" the suggestion is "/data/dump.pdf"; with no file path
        // it is just "kivran.pdf".
        const QString suggested =
            path.isEmpty() ? QString("kivran.pdf") : QFileInfo(path).completeBaseName() + ".pdf";
        const QString dir = path.isEmpty() ? suggested : QFileInfo(path).dir().filePath(suggested);
        const QString name =
            host.Prompt().SaveFileName(host.DialogWindow(), Tr(T_MSG_PRINT_TO_PDF), dir, "PDF (*.pdf)");
        if (name.isEmpty()) {
            return;
        }
        printer->setOutputFileName(name);
        printer->setOutputFormat(QPrinter::PdfFormat);
    }
    PrintChoice choice;
    choice.maxPage = count;
    if (!dialogs->ChoosePrint(host.DialogWindow(), *printer, choice)) {
        return;
    }
    // A fromPage of 0 prints everything, from 1 to INT64_MAX; otherwise the chosen range, such as
    // 3 to 5.
    const int64_t from = choice.fromPage > 0 ? choice.fromPage : 1;
    const int64_t to = choice.fromPage > 0 ? choice.toPage : INT64_MAX;
    // Read after the print dialog, which may have changed the output format.
    const bool pdf = IsPdf(*printer);
    const PrintOutcome outcome = Document().Print(*printer, from, to, choice.copies, choice.collate);
    if (outcome == PrintOutcome::StartFailed) {
        host.Prompt().Message(host.DialogWindow(), Tr(pdf ? T_MSG_CANNOT_WRITE : T_MSG_PRINT_FAILED));
    } else if (outcome == PrintOutcome::PageFailed) {
        host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_PRINT_FAILED));
    }
}

void CPrintController::OnPrinterSetup() {
    std::unique_ptr<QPrinter> candidate;
    // A fresh printer is kept only if the setup dialog is accepted, so a cancelled first setup
    // leaves later commands on the default printer.
    QPrinter* printer = keptPrinter.get();
    if (!printer) {
        candidate = NewDefaultPrinter();
        printer = candidate.get();
    }
    if (!dialogs->SetupPrinter(host.DialogWindow(), *printer)) {
        return;
    }
    if (candidate) {
        keptPrinter = std::move(candidate);
    }
}

void CPrintController::OnPrintPreview() {
    if (!preview) {
        auto* window = new CPreviewFrm(*this, host.DialogWindow());
        // Assigned before counting so the new window is told its page size; on a failed count it
        // is detached and deleted unshown.
        preview = window;
        int64_t count = 0;
        if (!CountPages(count)) {
            preview = nullptr;
            window->DetachHost();
            delete window;
            return;
        }
        window->SetPageCount(count);
        window->setGeometry(host.DialogWindow()->geometry());
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
}

CPreviewFrm* CPrintController::PreviewWindow() const {
    return preview.data();
}

void CPrintController::ClosePreview() {
    // Closed with the main window: nothing is asked of the window that is going away.
    if (preview) {
        CPreviewFrm* window = preview.data();
        // Cleared first so the controller no longer refers to the window, which deletes itself
        // when closed.
        preview = nullptr;
        window->DetachHost();
        window->close();
    }
}

void CPrintController::PreviewClosed() {
    preview = nullptr;
    QWidget* window = host.DialogWindow();
    // Brings the main window back, restoring it if it was minimized or hidden, and gives it focus.
    if (window->isMinimized() || window->isHidden()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

void CPrintController::RenderPreviewPage(QImage& surface, int64_t pageIndex) {
    // Falls back to 1 when no preview is open.
    const int64_t pages = preview ? preview->PageCount() : 1;
    Document().RenderPreviewPage(surface, previewGeometry, pageIndex, pages);
}

void CPrintController::PreviewLayout() {
    // The layout dialog sits over the preview when one is open.
    QWidget* parent = preview ? static_cast<QWidget*>(preview.data()) : host.DialogWindow();
    CPrnLayout dialog(OptionsOf(host.Settings()), *dialogs, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The chosen options are stored even when no preview is left to recount; with one, pages are
    // recounted and shown again from the first.
    StoreOptions(dialog.Values(), host.Settings());
    int64_t count = 0;
    if (!preview || !CountPages(count)) {
        return;
    }
    preview->SetPageCount(count);
    preview->RestartAtFirstPage();
}

void CPrintController::PreviewPrint() {
    // Runs through the host's command, so a print from the preview takes the same path as the
    // menu's Print.
    host.OnCommand(ID_FILE_PRINT);
}

int64_t CPrintController::PreviewPageOfOffset(uint64_t offset) {
    // Uses the geometry of the last count; CPreviewFrm::Jump ignores a result outside its pages.
    return Document().PageOfOffset(offset, previewGeometry);
}
