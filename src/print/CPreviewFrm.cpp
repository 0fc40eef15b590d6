/*
 * A top-level window that shows one page, or two side by side, of a printout its host renders,
 * with a button bar above, a page indicator below and a vertical scroll bar. Navigation, zoom and
 * two-page mode change currentPage and zoomLevel, then refresh the scroll bar, buttons and
 * indicator. Page images are cached at full page size and redrawn by the host in paintEvent only
 * when the cache is empty or rerender is set; zoom merely scales them. Print and layout requests
 * are posted to the owner window, and the host is told once when the window closes.
 */
#include "print/CPreviewFrm.h"

#include "print/CPrevJumpDlg.h"
#include "print/CPreviewDlg.h"
#include "print/IPreviewHost.h"
#include "settings/CTextTable.h"
#include "uikit/CDialogTexts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

namespace {

// Zoom levels are indexes here; kLargestZoom is the last index.
const double kZoomFactors[] = {0.6, 0.8, 1.0};
constexpr int kLargestZoom = 2;
const QColor kBackground(128, 128, 128);

} // namespace

CPreviewFrm::CPreviewFrm(IPreviewHost& previewHost, QWidget* owner)
    : QWidget(owner, Qt::Window), host(&previewHost), language(CTextTable::Language()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("previewWindow");
    setWindowTitle(CDialogTexts::Label(T_DLG_PREVIEW, "ﾌﾟﾚﾋﾞｭｰ"));
    if (owner) {
        setWindowIcon(owner->windowIcon());
    }
    buttonBar = new CPreviewDlg(this);
    buttonBar->setObjectName("previewButtons");
    connect(buttonBar, &CPreviewDlg::Clicked, this, &CPreviewFrm::OnButton);

    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    indicator = new QLabel(statusBar);
    indicator->setObjectName("pageIndicator");
    statusBar->addWidget(indicator, 1);

    scrollBar = new QScrollBar(Qt::Vertical, this);
    scrollBar->setObjectName("previewScroll");
    scrollBar->setFocusPolicy(Qt::NoFocus);
    scrollBar->setSingleStep(1);
    scrollBar->setRange(0, 0);
    scrollBar->hide();
    // The pages do not scroll by wheel or keys, only by the scroll bar's arrows, page areas and thumb.
    scrollBar->installEventFilter(this);
    connect(scrollBar, &QScrollBar::valueChanged, this, [this] { update(); });

    PlaceChildren();
    UpdateButtons();
    UpdateIndicator();
}

CPreviewFrm::~CPreviewFrm() = default;

double CPreviewFrm::ZoomFactor() const {
    // The clamp keeps the index inside the table whatever zoomLevel holds.
    return kZoomFactors[std::clamp(zoomLevel, 0, kLargestZoom)];
}

int CPreviewFrm::ScaledWidth() const {
    // Truncated: a 1000-pixel page at level 0 is drawn 600 wide.
    return static_cast<int>(pageWidth * ZoomFactor());
}

int CPreviewFrm::ScaledHeight() const {
    return static_cast<int>(pageHeight * ZoomFactor());
}

// An unchanged size keeps the cached images; a new one drops them, so paintEvent allocates them
// again at the new size.
void CPreviewFrm::SetPageSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == pageWidth && height == pageHeight) {
        return;
    }
    pageWidth = width;
    pageHeight = height;
    pages = {};
    LayoutScrollBar();
    update();
}

void CPreviewFrm::SetPageCount(int64_t count) {
    // Also pulls currentPage back when the count shrinks: page 9 of a new count of 5 becomes 4.
    pageCount = std::max<int64_t>(count, 1);
    currentPage = std::clamp<int64_t>(currentPage, 0, pageCount - 1);
    UpdateButtons();
    UpdateIndicator();
}

// A page value is a 0-based index; an offset is mapped to a page by the host. A result outside 0
// to pageCount - 1 leaves the page unchanged.
void CPreviewFrm::Jump(int kind, int64_t value) {
    int64_t index = -1;
    if (kind == CPrevJumpDlg::kJumpToPage) {
        index = value;
    } else if (kind == CPrevJumpDlg::kJumpToOffset && host) {
        index = host->PreviewPageOfOffset(static_cast<uint64_t>(value));
    }
    if (index < 0 || index >= pageCount) {
        return;
    }
    currentPage = index;
    PagesChanged();
}

// Drops the cached images and returns to the first page, as after a change of layout.
void CPreviewFrm::RestartAtFirstPage() {
    pages = {};
    currentPage = 0;
    LayoutScrollBar();
    PagesChanged();
}

void CPreviewFrm::OnButton(int button) {
    switch (button) {
    case CPreviewDlg::kPrint:
        PrintAndClose();
        break;
    case CPreviewDlg::kNext:
        Next();
        break;
    case CPreviewDlg::kPrev:
        Prev();
        break;
    case CPreviewDlg::kJump:
        OpenJumpDialog();
        break;
    case CPreviewDlg::kTwoPages:
        ToggleTwoPages();
        break;
    case CPreviewDlg::kZoomIn:
        ZoomIn();
        break;
    case CPreviewDlg::kZoomOut:
        ZoomOut();
        break;
    case CPreviewDlg::kLayout:
        RequestLayout();
        break;
    case CPreviewDlg::kClose:
        close();
        break;
    default:
        break;
    }
}

void CPreviewFrm::Next() {
    if (currentPage < pageCount - 1) {
        ++currentPage;
        PagesChanged();
    }
}

void CPreviewFrm::Prev() {
    if (currentPage > 0) {
        --currentPage;
        PagesChanged();
    }
}

// The current page is passed 1-based. The dialog is modal, but its jumps run at once, so the pages
// behind it move while it stays open.
void CPreviewFrm::OpenJumpDialog() {
    CPrevJumpDlg dialog(
        pageCount, currentPage + 1, [this](int kind, int64_t value) { Jump(kind, value); }, this);
    dialog.exec();
}

// Turning two-page mode on resets to the smallest zoom; PagesChanged then refreshes the zoom
// buttons too.
void CPreviewFrm::ToggleTwoPages() {
    twoPages = !twoPages;
    if (twoPages) {
        zoomLevel = 0;
    }
    buttonBar->ShowTwoPages(twoPages);
    LayoutScrollBar();
    PagesChanged();
}

// Only the drawn rectangle changes; the cached images are scaled, not rendered again.
void CPreviewFrm::ZoomIn() {
    if (zoomLevel < kLargestZoom) {
        ++zoomLevel;
        LayoutScrollBar();
        UpdateButtons();
        update();
    }
}

void CPreviewFrm::ZoomOut() {
    if (zoomLevel > 0) {
        --zoomLevel;
        LayoutScrollBar();
        UpdateButtons();
        update();
    }
}

// The host pointer is copied so the lambda does not touch this window, which deletes itself on
// close. With the owner as the timer's context, the call is dropped if the owner is destroyed
// first, and without an owner nothing is printed.
void CPreviewFrm::PrintAndClose() {
    // Posted: the owner prints after this window has gone.
    IPreviewHost* target = host;
    if (target && parentWidget()) {
        QTimer::singleShot(0, parentWidget(), [target] { target->PreviewPrint(); });
    }
    close();
}

void CPreviewFrm::RequestLayout() {
    IPreviewHost* target = host;
    if (target && parentWidget()) {
        QTimer::singleShot(0, parentWidget(), [target] { target->PreviewLayout(); });
    }
}

// rerender makes paintEvent redraw every shown slot for the new page before clearing the flag.
void CPreviewFrm::PagesChanged() {
    rerender = true;
    UpdateButtons();
    UpdateIndicator();
    update();
}

void CPreviewFrm::UpdateButtons() {
    buttonBar->ButtonAt(CPreviewDlg::kNext)->setEnabled(currentPage < pageCount - 1);
    buttonBar->ButtonAt(CPreviewDlg::kPrev)->setEnabled(currentPage >= 1);
    buttonBar->ButtonAt(CPreviewDlg::kZoomIn)->setEnabled(zoomLevel < kLargestZoom);
    buttonBar->ButtonAt(CPreviewDlg::kZoomOut)->setEnabled(zoomLevel >= 1);
}

QString CPreviewFrm::IndicatorText() const {
    const int64_t number = currentPage + 1;
    if (SlotShowsPage(1)) {
        // With two pages shown, page index 2 of 10 reads "Page 3-4/10".
        return QString("Page %1-%2/%3").arg(number).arg(number + 1).arg(pageCount);
    }
    return QString("Page %1/%2").arg(number).arg(pageCount);
}

void CPreviewFrm::UpdateIndicator() {
    indicator->setText(IndicatorText());
}

// Slot 0 always shows a page and slot 1 only in two-page mode; any other slot shows none.
bool CPreviewFrm::SlotShowsPage(int slot) const {
    if (slot == 0) {
        return true;
    }
    // On the last page the right slot stays empty: there is no page after the last one to show.
    return slot == 1 && twoPages && currentPage + 1 < pageCount;
}

// The part between the button bar and the status bar, less the scroll bar when it is shown; a
// window too small for the bars gives an empty area rather than a negative one.
QRect CPreviewFrm::PageArea() const {
    const int top = buttonBar->height();
    const int bottom = height() - statusBar->height();
    const int right = width() - (scrollBar->isHidden() ? 0 : scrollBar->width());
    return QRect(0, top, std::max(right, 0), std::max(bottom - top, 0));
}

QRect CPreviewFrm::PageRectOfSlot(int slot) const {
    if (!SlotShowsPage(slot) || pageWidth <= 0 || pageHeight <= 0) {
        return QRect();
    }
    const QRect area = PageArea();
    const int w = ScaledWidth();
    const int h = ScaledHeight();
    // The page moves up by the scroll bar's value, so scrolling shifts both slots together.
    const int y = area.top() + kTopMargin - scrollBar->value();
    int x = area.left() + (area.width() - w) / 2;
    if (twoPages) {
        const int centre = area.left() + area.width() / 2;
        // In two-page mode the slots sit either side of the area's centre with kPageGap between
        // them; otherwise one page is centred, e.g. x = 100 for 600 wide in an 800-wide area.
        x = slot == 0 ? centre - kPageGap / 2 - w : centre + kPageGap / 2;
    }
    return QRect(x, y, w, h);
}

void CPreviewFrm::PlaceChildren() {
    // Size hints, not current heights, set the bars, so PageArea reads the new heights only after
    // this has run.
    const int barHeight = buttonBar->sizeHint().height();
    const int statusHeight = statusBar->sizeHint().height();
    buttonBar->setGeometry(0, 0, width(), barHeight);
    statusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);
    const int scrollWidth = scrollBar->sizeHint().width();
    scrollBar->setGeometry(width() - scrollWidth, barHeight, scrollWidth,
                           std::max(height() - barHeight - statusHeight, 0));
}

void CPreviewFrm::LayoutScrollBar() {
    const int visible = PageArea().height();
    // The content counts kTopMargin above and below the page. A visible height of 500 and content
    // of 862 give a range of 0 to 362 and a page step of 250.
    const int content = ScaledHeight() + 2 * kTopMargin;
    if (visible < content) {
        scrollBar->setRange(0, content - visible);
        scrollBar->setPageStep(std::max(visible / 2, 1));
        scrollBar->show();
    } else {
        // The value is reset so a page that now fits is not left drawn scrolled up.
        scrollBar->setRange(0, 0);
        scrollBar->setValue(0);
        scrollBar->hide();
    }
}

void CPreviewFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Children are placed first because LayoutScrollBar reads their heights through PageArea.
    PlaceChildren();
    LayoutScrollBar();
}

void CPreviewFrm::paintEvent(QPaintEvent*) {
    const QRect area = PageArea();
    if (area.isEmpty()) {
        return;
    }
    // Composed off screen, then copied in one piece.
    QImage composed(area.size(), QImage::Format_RGB32);
    composed.fill(kBackground);
    {
        QPainter p(&composed);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Translating lets the window coordinates from PageRectOfSlot be used on the image that
        // covers only the page area.
        p.translate(-area.topLeft());
        for (int slot = 0; slot < 2; ++slot) {
            const QRect target = PageRectOfSlot(slot);
            if (target.isEmpty()) {
                continue;
            }
            QImage& page = pages[static_cast<size_t>(slot)];
            if (page.isNull() || rerender) {
                if (page.isNull()) {
                    // Images are kept at the full page size; the scaled target rectangle and
                    // smooth transform do the zooming.
                    page = QImage(pageWidth, pageHeight, QImage::Format_RGB32);
                }
                page.fill(Qt::white);
                if (host) {
                    // Slot 1 renders the page after the current one.
                    host->RenderPreviewPage(page, currentPage + slot);
                }
                ++renderCount;
            }
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            // The frame is drawn one pixel outside the image's top and left edges.
            p.drawRect(target.adjusted(-1, -1, 0, 0));
            p.drawImage(target, page);
        }
    }
    // Cleared only after the loop, so both slots see it in the same paint.
    rerender = false;
    QPainter window(this);
    window.drawImage(area.topLeft(), composed);
}

void CPreviewFrm::closeEvent(QCloseEvent* event) {
    // The closed flag keeps the host from being told twice when more than one close event arrives.
    if (!closed) {
        closed = true;
        pages = {};
        if (host) {
            host->PreviewClosed();
        }
    }
    event->accept();
}

bool CPreviewFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollBar && event->type() == QEvent::Wheel) {
        // Returning true consumes the wheel event before the scroll bar can act on it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
