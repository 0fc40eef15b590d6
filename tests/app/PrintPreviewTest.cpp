/*
 * Exercises the print preview window, its jump and layout dialogs, and the print and printer
 * set-up commands of a frame opened through FrameFixture. FakePrintDialogs is installed on the
 * window's CPrintController in SetUp and removed in TearDown after the preview closes, so no real
 * print, set-up or font dialog opens. This lets each test choose the answers and count the calls.
 * OpenPages sizes the data from the controller's rows-per-page figure, and OpenPreview issues the
 * preview command. WhenModal polls for a modal dialog so a test can drive it while the click that
 * opened it is still blocked in the dialog's loop. Printouts go to PDF files that are read back
 * with PdfText.
 */
#include "FrameFixture.h"
#include "support/PdfText.h"

#include "print/CPrevJumpDlg.h"
#include "print/CPreviewDlg.h"
#include "print/CPreviewFrm.h"
#include "print/CPrintController.h"
#include "print/CPrintDialogs.h"
#include "print/CPrnLayout.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers the print, set-up and font dialogs and records what they were asked.
class FakePrintDialogs : public CPrintDialogs {
public:
    // Records the page limit offered and the output file already set on the printer. On accept it
    // writes the configured page range, copies and collate flag into choice.
    bool ChoosePrint(QWidget*, QPrinter& printer, PrintChoice& choice) override {
        ++prints;
        askedMaxPage = choice.maxPage;
        fileAtDialog = printer.outputFileName();
        if (!accept) {
            return false;
        }
        choice.fromPage = fromPage;
        choice.toPage = toPage;
        choice.copies = copies;
        choice.collate = collate;
        return true;
    }
    // The setup callback, when set, lets a test change the printer's page layout as a user would
    // in the dialog.
    bool SetupPrinter(QWidget*, QPrinter& printer) override {
        ++setups;
        if (!accept) {
            return false;
        }
        if (setup) {
            setup(printer);
        }
        return true;
    }
    // chosen is overwritten even when accept is false; only the return value tells the caller
    // whether to use it.
    bool ChooseFont(QWidget*, LogFont& chosen) override {
        ++fonts;
        chosen = font;
        return accept;
    }

    // When accept is false, all three dialogs report cancel.
    bool accept = true;
    // The print test shows these page numbers are 1-based: 2 to 3 prints the second and third of
    // three pages.
    int64_t fromPage = 0;
    int64_t toPage = 0;
    int copies = 1;
    bool collate = true;
    std::function<void(QPrinter&)> setup;
    LogFont font;
    int prints = 0;
    int setups = 0;
    int fonts = 0;
    int64_t askedMaxPage = 0;
    QString fileAtDialog;
};

class PrintPreviewTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Printing().SetDialogs(&dialogs);
    }
    // The preview is closed before the fake dialogs are detached, and both happen before the base
    // fixture tears the frame down.
    void TearDown() override {
        Printing().ClosePreview();
        Printing().SetDialogs(nullptr);
        FrameFixture::TearDown();
    }

    CPrintController& Printing() { return window->Printing(); }
    CPreviewFrm* Preview() { return Printing().PreviewWindow(); }

    // Opens data that fills exactly `pages` pages, the last one with one row.
    void OpenPages(int64_t pages) {
        // A 16-byte buffer is one row, enough to ask the controller how many rows fit on a preview
        // page.
        Open(16);
        int64_t count = 0;
        ASSERT_TRUE(Printing().CountPages(count));
        rowsPerPage = Printing().Document().RowsPerPage(Printing().PreviewGeometry());
        ASSERT_GT(rowsPerPage, 5);
        // Full pages hold rowsPerPage rows of 16 bytes, and one more row starts the last page. For
        // example, with 10 pages and 60 rows per page this opens 60*16*9+16 = 8656 bytes.
        Open(static_cast<size_t>(rowsPerPage * 16 * (pages - 1) + 16));
    }
    void OpenPreview() {
        frame->OnCommand(ID_FILE_PRINT_PREVIEW);
        ASSERT_NE(Preview(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Preview()));
    }
    QPushButton* Button(CPreviewDlg::Button which) { return Preview()->ButtonBar()->ButtonAt(which); }
    void Click(CPreviewDlg::Button which) {
        QTest::mouseClick(Button(which), Qt::LeftButton);
        // processEvents lets the preview finish handling the click before the test reads its
        // state.
        QApplication::processEvents();
    }
    // Runs act on the next modal dialog of type T once it is open.
    template <typename T> void WhenModal(std::function<void(T*)> act) {
        // The click that opens the dialog blocks in its modal loop, so this timer, parented to
        // frame, fires every 5 ms from inside that loop. Once it finds an active modal widget of
        // type T, it stops and deletes itself, so act runs only once.
        auto* timer = new QTimer(frame);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                act(dialog);
            }
        });
        timer->start();
    }
    // Grabs the window as it would be shown, painting it.
    QImage Shot() { return Preview()->grab().toImage(); }

    FakePrintDialogs dialogs;
    // Set by OpenPages and used to build addresses that fall on a chosen page.
    int64_t rowsPerPage = 0;
};

TEST_F(PrintPreviewTest, OneWindowWithTheMainWindowsRectangleTitleAndIndicator) {
    OpenPages(10);
    OpenPreview();
    CPreviewFrm* preview = Preview();
    EXPECT_EQ(preview->windowTitle(), "Preview");
    EXPECT_EQ(preview->PageCount(), 10);
    EXPECT_EQ(preview->Indicator()->text(), "Page 1/10");
    EXPECT_EQ(preview->geometry(), frame->geometry());
    EXPECT_TRUE(preview->isWindow());
    EXPECT_EQ(Button(CPreviewDlg::kPrint)->text(), "Print");
    EXPECT_EQ(Button(CPreviewDlg::kTwoPages)->text(), "2 Pages");
    EXPECT_EQ(Button(CPreviewDlg::kClose)->text(), "Close");
    // Without a printer the page is an A4 sheet at the screen's resolution.
    EXPECT_NEAR(preview->PageWidth(), 210 / 25.4 * 96, 2);
    EXPECT_NEAR(preview->PageHeight(), 297 / 25.4 * 96, 2);

    // A second preview command reuses the open window instead of making a new one.
    frame->OnCommand(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(Preview(), preview);
}

TEST_F(PrintPreviewTest, InJapaneseTheWindowKeepsItsOwnTexts) {
    OpenPages(2);
    // Language 0 gives the Japanese texts. Switching to 1 after opening must not change the
    // preview, which keeps the language it was opened in.
    CTextTable::SetLanguage(0);
    OpenPreview();
    CTextTable::SetLanguage(1);
    EXPECT_EQ(Preview()->windowTitle(), QString::fromUtf8("ﾌﾟﾚﾋﾞｭｰ"));
    EXPECT_EQ(Preview()->Language(), 0);
    // The texts follow CPreviewDlg::Button order, so texts[i] belongs to button i.
    const char* const texts[] = {"印刷", "次ページ", "前ページ",   "ジャンプ", "2ページ表示",
                                 "拡大", "縮小",     "レイアウト", "閉じる"};
    for (int i = 0; i < CPreviewDlg::kButtonCount; ++i) {
        EXPECT_EQ(Button(static_cast<CPreviewDlg::Button>(i))->text(), QString::fromUtf8(texts[i])) << i;
    }
    Click(CPreviewDlg::kTwoPages);
    EXPECT_EQ(Button(CPreviewDlg::kTwoPages)->text(), QString::fromUtf8("1ページ表示"));
}

TEST_F(PrintPreviewTest, NextAndPrevStopAtTheEnds) {
    OpenPages(10);
    OpenPreview();
    EXPECT_FALSE(Button(CPreviewDlg::kPrev)->isEnabled());
    EXPECT_TRUE(Button(CPreviewDlg::kNext)->isEnabled());
    Click(CPreviewDlg::kNext);
    EXPECT_EQ(Preview()->CurrentPage(), 1);
    EXPECT_EQ(Preview()->Indicator()->text(), "Page 2/10");
    EXPECT_TRUE(Button(CPreviewDlg::kPrev)->isEnabled());

    Preview()->Jump(CPrevJumpDlg::kJumpToPage, 9);
    EXPECT_EQ(Preview()->Indicator()->text(), "Page 10/10");
    EXPECT_FALSE(Button(CPreviewDlg::kNext)->isEnabled());
    Preview()->Next();
    EXPECT_EQ(Preview()->CurrentPage(), 9);
    // Indexes outside the pages are ignored.
    for (int64_t index : {int64_t{10}, int64_t{-1}, int64_t{1} << 40}) {
        Preview()->Jump(CPrevJumpDlg::kJumpToPage, index);
        EXPECT_EQ(Preview()->CurrentPage(), 9);
    }
    Click(CPreviewDlg::kPrev);
    EXPECT_EQ(Preview()->CurrentPage(), 8);
}

TEST_F(PrintPreviewTest, ZoomStepsAndTwoPages) {
    OpenPages(10);
    OpenPreview();
    CPreviewFrm* preview = Preview();
    // Zoom levels 0 to 2 scale the page to 60, 80 and 100 percent of its full size. Level 0 is the
    // smallest, so zoom out starts disabled.
    const double factors[] = {0.6, 0.8, 1.0};
    EXPECT_FALSE(Button(CPreviewDlg::kZoomOut)->isEnabled());
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(preview->ZoomLevel(), level);
        const QRect page = preview->PageRectOfSlot(0);
        EXPECT_EQ(page.width(), static_cast<int>(preview->PageWidth() * factors[level]));
        EXPECT_EQ(page.height(), static_cast<int>(preview->PageHeight() * factors[level]));
        // One page is centred in the area.
        const QRect area = preview->PageArea();
        EXPECT_LE(std::abs(page.center().x() - area.center().x()), 1);
        // The page sits kTopMargin below the area's top, moved up by the scroll bar's value.
        EXPECT_EQ(page.top(), area.top() + CPreviewFrm::kTopMargin - preview->ScrollBar()->value());
        if (level < 2) {
            Click(CPreviewDlg::kZoomIn);
        }
    }
    EXPECT_FALSE(Button(CPreviewDlg::kZoomIn)->isEnabled());
    EXPECT_TRUE(Button(CPreviewDlg::kZoomOut)->isEnabled());
    // At the top level ZoomIn leaves the zoom unchanged.
    preview->ZoomIn();
    EXPECT_EQ(preview->ZoomLevel(), 2);

    Click(CPreviewDlg::kTwoPages);
    EXPECT_TRUE(preview->TwoPages());
    // Switching to two pages resets the zoom to its smallest level.
    EXPECT_EQ(preview->ZoomLevel(), 0);
    EXPECT_EQ(Button(CPreviewDlg::kTwoPages)->text(), QString::fromUtf8("1　Page"));
    EXPECT_EQ(preview->Indicator()->text(), "Page 1-2/10");
    const QRect left = preview->PageRectOfSlot(0);
    const QRect right = preview->PageRectOfSlot(1);
    const int centre = preview->PageArea().left() + preview->PageArea().width() / 2;
    // The two slots sit on either side of the area's centre, kPageGap apart: the left page ends
    // gap/2 before the centre and the right page starts gap/2 after it.
    EXPECT_EQ(left.left() + left.width(), centre - CPreviewFrm::kPageGap / 2);
    EXPECT_EQ(right.left(), centre + CPreviewFrm::kPageGap / 2);
    // Paging moves by one page; on the last page the right slot stays empty.
    Click(CPreviewDlg::kNext);
    EXPECT_EQ(preview->Indicator()->text(), "Page 2-3/10");
    preview->Jump(CPrevJumpDlg::kJumpToPage, 9);
    EXPECT_EQ(preview->Indicator()->text(), "Page 10/10");
    EXPECT_TRUE(preview->PageRectOfSlot(1).isEmpty());

    Click(CPreviewDlg::kTwoPages);
    EXPECT_FALSE(preview->TwoPages());
    EXPECT_EQ(Button(CPreviewDlg::kTwoPages)->text(), "2 Pages");
}

TEST_F(PrintPreviewTest, PagesAreRenderedOncePerSlotUntilPaging) {
    OpenPages(4);
    OpenPreview();
    CPreviewFrm* preview = Preview();
    QImage shot = Shot();
    // RenderCount counts pages drawn from the document, and the first paint draws at least one.
    const int first = preview->RenderCount();
    EXPECT_GE(first, 1);
    Shot();
    Click(CPreviewDlg::kZoomIn);
    Shot();
    EXPECT_EQ(preview->RenderCount(), first) << "zoom and repaint use the cached page";
    Click(CPreviewDlg::kNext);
    shot = Shot();
    // Paging renders only the newly shown page, so the count rises by exactly one.
    EXPECT_EQ(preview->RenderCount(), first + 1);

    // Grey around the page, a black frame one pixel outside it, white paper with print inside.
    const QRect page = preview->PageRectOfSlot(0);
    const QRect area = preview->PageArea();
    // The point one pixel left of and above the page must lie inside the area, or the frame sample
    // below would fall outside it.
    ASSERT_TRUE(area.contains(page.adjusted(-1, -1, 1, 0).topLeft()));
    // The samples are 2 pixels inside the area's corner for grey, 1 pixel left of the page for the
    // frame, and 2 pixels inside the page for white paper.
    EXPECT_EQ(shot.pixelColor(area.left() + 2, area.top() + 2), QColor(128, 128, 128));
    EXPECT_EQ(shot.pixelColor(page.left() - 1, page.top() + 40), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(page.left() + 2, page.top() + 2), QColor(Qt::white));
    int ink = 0;
    // Counts dark pixels over the visible part of the page; more than 100 shows rows were drawn,
    // not blank paper.
    for (int y = page.top(); y < std::min(page.bottom(), area.bottom()); ++y) {
        for (int x = page.left(); x < page.left() + page.width(); ++x) {
            ink += shot.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 100) << "the page's rows are drawn";
    // The bars keep their own background.
    const QRect status = preview->Indicator()->parentWidget()->geometry();
    EXPECT_EQ(shot.pixelColor(status.right() - 2, status.center().y()),
              preview->palette().color(QPalette::Window));

    Click(CPreviewDlg::kTwoPages);
    Shot();
    // Two-page mode renders both slots anew, adding two renders.
    EXPECT_EQ(preview->RenderCount(), first + 3);
}

TEST_F(PrintPreviewTest, TheScrollBarCoversAPageTallerThanTheWindow) {
    OpenPages(2);
    OpenPreview();
    CPreviewFrm* preview = Preview();
    preview->resize(700, 2000);
    QApplication::processEvents();
    // At 2000 pixels high the smallest zoom shows the whole page, so the bar is hidden and its
    // value stays 0.
    EXPECT_TRUE(preview->ScrollBar()->isHidden());
    EXPECT_EQ(preview->ScrollBar()->value(), 0);

    preview->resize(700, 500);
    Click(CPreviewDlg::kZoomIn);
    Click(CPreviewDlg::kZoomIn);
    QScrollBar* bar = preview->ScrollBar();
    ASSERT_FALSE(bar->isHidden());
    const int visible = preview->PageArea().height();
    // The scroll range is the page height plus a top margin above and below, minus the visible
    // height. A single step is one pixel, and a page step is half the visible height.
    EXPECT_EQ(bar->maximum(), preview->PageHeight() + 2 * CPreviewFrm::kTopMargin - visible);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), visible / 2);
    // The bar runs down the window's right edge.
    EXPECT_EQ(bar->geometry().right(), preview->width() - 1);

    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), visible / 2);
    EXPECT_EQ(preview->PageRectOfSlot(0).top(),
              preview->PageArea().top() + CPreviewFrm::kTopMargin - visible / 2);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar->value(), visible / 2 - 1);
    // A value beyond the maximum is clamped to it.
    bar->setValue(1 << 20);
    EXPECT_EQ(bar->value(), bar->maximum());

    // No wheel scrolling.
    const int before = bar->value();
    // A vertical delta of 120 is one wheel notch, which the bar must ignore.
    QWheelEvent wheel(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(bar->value(), before);

    // Zooming out far enough hides it again.
    preview->resize(700, 900);
    Click(CPreviewDlg::kZoomOut);
    Click(CPreviewDlg::kZoomOut);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(PrintPreviewTest, TheJumpDialogJumpsAndStaysOpen) {
    OpenPages(10);
    OpenPreview();
    // The highest valid address; its row is the single row on the last page.
    const uint64_t lastRow = frame->Store().GetDataSize() - 1;
    std::vector<int64_t> seen;
    bool stayedOpen = true;
    WhenModal<CPrevJumpDlg>([&](CPrevJumpDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Page Jump");
        EXPECT_EQ(dialog->PageField()->value(), 1);
        EXPECT_EQ(dialog->PageField()->maximum(), 10);
        EXPECT_EQ(dialog->AddressField()->text(), "0");
        auto jumpTo = [&](const QString& address) {
            dialog->AddressField()->setText(address);
            QTest::mouseClick(dialog->AddressJumpButton(), Qt::LeftButton);
            seen.push_back(Preview()->CurrentPage());
        };
        // Addresses are typed in hexadecimal. rowsPerPage * 16 * 3 is the first byte of the fourth
        // page, index 3.
        const QString fourthPage = QString::number(rowsPerPage * 16 * 3, 16);
        jumpTo(fourthPage);
        jumpTo(QString::number(lastRow, 16)); // the last row: the last page
        jumpTo(fourthPage);
        jumpTo(QString::number(rowsPerPage * 16 * 10, 16)); // the page after the last: ignored
        jumpTo("zz");                                       // not hexadecimal: ignored
        jumpTo("123456789");                                // more than 4 bytes: ignored
        // The page field is 1-based, so 7 moves to index 6.
        dialog->PageField()->setValue(7);
        QTest::mouseClick(dialog->PageJumpButton(), Qt::LeftButton);
        seen.push_back(Preview()->CurrentPage());
        QTest::mouseClick(dialog->LastPageButton(), Qt::LeftButton);
        seen.push_back(Preview()->CurrentPage());
        QTest::mouseClick(dialog->TopPageButton(), Qt::LeftButton);
        seen.push_back(Preview()->CurrentPage());
        stayedOpen = dialog->isVisible();
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    });
    Click(CPreviewDlg::kJump);
    // seen has one entry per jump; each ignored address leaves the page at 3, where the jump
    // before it left it.
    EXPECT_EQ(seen, (std::vector<int64_t>{3, 9, 3, 3, 3, 3, 6, 9, 0}));
    EXPECT_TRUE(stayedOpen);
    // After Close no modal dialog remains.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PrintPreviewTest, LayoutChangesRecountThePagesAndRestartAtTheFirst) {
    OpenPages(6);
    OpenPreview();
    CPreviewFrm* preview = Preview();
    Click(CPreviewDlg::kTwoPages);
    // In two-page mode this shows index 3, so the layout change must bring the preview back to the
    // first page.
    preview->Jump(CPrevJumpDlg::kJumpToPage, 3);
    Shot();
    const int renders = preview->RenderCount();
    WhenModal<CPrnLayout>([&](CPrnLayout* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Layout");
        // The dialog opens with the current settings: a margin of 10, line spacing of 5 and a
        // maximum of 9999.
        EXPECT_EQ(dialog->MarginField(1)->value(), 10);
        EXPECT_EQ(dialog->BetweenLineField()->value(), 5);
        EXPECT_EQ(dialog->MarginField(1)->maximum(), 9999);
        dialog->MarginField(1)->setValue(60);
        dialog->MarginField(3)->setValue(60);
        dialog->BetweenLineField()->setValue(20);
        dialog->accept();
    });
    Click(CPreviewDlg::kLayout);
    QApplication::processEvents();
    EXPECT_EQ(frame->Settings().margin[1], 60);
    EXPECT_EQ(frame->Settings().margin[3], 60);
    EXPECT_EQ(frame->Settings().betweenLine, 20);
    // Wider margins and spacing leave fewer rows per page, so the same data needs more than 6
    // pages.
    EXPECT_GT(preview->PageCount(), 6);
    EXPECT_EQ(preview->CurrentPage(), 0);
    EXPECT_EQ(preview->Indicator()->text(), QString("Page 1-2/%1").arg(preview->PageCount()));
    Shot();
    // After the recount both visible slots are rendered anew.
    EXPECT_EQ(preview->RenderCount(), renders + 2);

    // Cancel changes nothing.
    const int64_t pages = preview->PageCount();
    WhenModal<CPrnLayout>([](CPrnLayout* dialog) {
        // Changing a field and then rejecting must leave the settings and the page count as they
        // were.
        dialog->MarginField(1)->setValue(0);
        dialog->reject();
    });
    Click(CPreviewDlg::kLayout);
    QApplication::processEvents();
    EXPECT_EQ(frame->Settings().margin[1], 60);
    EXPECT_EQ(preview->PageCount(), pages);
}

TEST_F(PrintPreviewTest, TheLayoutFontButtonChangesThePrintFont) {
    OpenPages(3);
    OpenPreview();
    const int64_t pages = Preview()->PageCount();
    // The font returned differs from the current print font only in height, so the rise in page
    // count comes from the height alone.
    dialogs.font = frame->Settings().printFont;
    dialogs.font.height = -40;
    WhenModal<CPrnLayout>([](CPrnLayout* dialog) {
        QTest::mouseClick(dialog->FontButton(), Qt::LeftButton);
        dialog->accept();
    });
    Click(CPreviewDlg::kLayout);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.fonts, 1);
    EXPECT_EQ(frame->Settings().printFont.height, -40);
    EXPECT_GT(Preview()->PageCount(), pages);
}

TEST_F(PrintPreviewTest, ClosingThePreviewRestoresTheMainWindow) {
    OpenPages(2);
    OpenPreview();
    // The main window is minimised while the preview is open; closing the preview must make it
    // visible and no longer minimised.
    frame->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(frame->isMinimized());
    Click(CPreviewDlg::kClose);
    EXPECT_EQ(Preview(), nullptr);
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
    // A later command opens a new preview.
    OpenPreview();
    // The new preview starts at the first page, not where the old one stood.
    EXPECT_EQ(Preview()->CurrentPage(), 0);
}

TEST_F(PrintPreviewTest, PrintFromThePreviewWritesThePdfChosenInTheSaveDialog) {
    OpenPages(3);
    OpenPreview();
    const std::string pdf = env.dir.path().toStdString() + "/printout.pdf";
    // saveName is what the fixture's prompt answers to the save dialog. That file is already the
    // printer's output when the print dialog opens, as fileAtDialog checks.
    prompt.saveName = QString::fromStdString(pdf);
    dialogs.fromPage = 2;
    dialogs.toPage = 3;
    Click(CPreviewDlg::kPrint);
    QApplication::processEvents();
    // Printing from the preview closes it.
    EXPECT_EQ(Preview(), nullptr);
    EXPECT_EQ(dialogs.prints, 1);
    // The print dialog is offered the page count as its upper limit.
    EXPECT_EQ(dialogs.askedMaxPage, 3);
    EXPECT_EQ(dialogs.fileAtDialog.toStdString(), pdf);
    const std::vector<std::string> pages = PdfText::Pages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("- 2 / 3 -"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("- 3 / 3 -"), std::string::npos) << pages[1];
    EXPECT_NE(pages[0].find("data.bin"), std::string::npos);
}

TEST_F(PrintPreviewTest, CancelInTheSaveOrPrintDialogPrintsNothing) {
    OpenPages(2);
    const std::string pdf = env.dir.path().toStdString() + "/never.pdf";
    // An empty save name acts as a cancelled save dialog, so the print dialog is never asked.
    prompt.saveName.clear();
    frame->OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(dialogs.prints, 0);

    prompt.saveName = QString::fromStdString(pdf);
    dialogs.accept = false;
    frame->OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(dialogs.prints, 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
    // A cancelled print dialog creates no file and shows no message.
    EXPECT_TRUE(prompt.messages.isEmpty());

    // An unwritable file is reported.
    dialogs.accept = true;
    prompt.saveName = QString::fromStdString(env.dir.path().toStdString() + "/missing/dir/x.pdf");
    frame->OnCommand(ID_FILE_PRINT);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "cannot write");
}

TEST_F(PrintPreviewTest, ThePrinterSettingIsKeptForLaterPreviewsAndJobs) {
    OpenPages(2);
    // A cancelled set-up keeps no printer.
    dialogs.accept = false;
    frame->OnCommand(ID_FILE_PRINT_SETUP);
    EXPECT_EQ(dialogs.setups, 1);
    EXPECT_EQ(Printing().KeptPrinter(), nullptr);

    dialogs.accept = true;
    // The fake set-up switches the printer to A5 landscape with no margins.
    dialogs.setup = [](QPrinter& printer) {
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                          QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    };
    frame->OnCommand(ID_FILE_PRINT_SETUP);
    ASSERT_NE(Printing().KeptPrinter(), nullptr);
    OpenPreview();
    // Landscape A5 is 210 by 148 mm, which is about 794 by 559 pixels at 96 dpi.
    EXPECT_NEAR(Preview()->PageWidth(), 210 / 25.4 * 96, 2);
    EXPECT_NEAR(Preview()->PageHeight(), 148 / 25.4 * 96, 2);
    EXPECT_GT(Preview()->PageCount(), 2) << "a smaller sheet holds fewer rows";

    const std::string pdf = env.dir.path().toStdString() + "/a5.pdf";
    prompt.saveName = QString::fromStdString(pdf);
    frame->OnCommand(ID_FILE_PRINT);
    // 595 x 420 points is A5 landscape, so the kept printer is also used for the print job.
    EXPECT_EQ(PdfText::Info(pdf, "Page size").substr(0, 9), "595 x 420") << "A5 landscape";
    // The PDF has as many pages as the preview counted for the same printer.
    EXPECT_EQ(PdfText::Info(pdf, "Pages"), std::to_string(Preview()->PageCount()));
}

} // namespace
