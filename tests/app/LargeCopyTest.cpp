/*
 * Copies large selections and checks the refusals, cancellations and memory use. Copy, Cut and
 * Copy As refuse a text over the copy text limit with a message, leaving the clipboard and the
 * copy block unchanged. Esc on the progress dialog stops a long copy without a message, and the
 * clipboard's single text/plain form keeps peak resident memory within 1.4 times the text size.
 * SelectAll sets the current pane's selection directly over all the data.
 */
#include "FrameFixture.h"
#include "support/PeakMemory.h"
#include "support/ProgressCanceller.h"

#include "settings/CommandIds.h"
#include "view/CEditActions.h"
#include "view/CLongTaskProgress.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>

#include <fstream>
#include <string>

namespace {

using PeakMemory::PeakResidentBytes;
using PeakMemory::ResetPeakResident;

class LargeCopyTest : public FrameFixture {
protected:
    void TearDown() override {
        CEditActions::SetCopyTextLimit(CEditActions::kDefaultCopyTextLimit);
        CLongTaskProgress::SetShowDelayMs(500);
        FrameFixture::TearDown();
    }
    void SelectAll() {
        Pane().selAnchor = 0;
        Pane().selEnd = frame->Store().GetDataSize();
    }
};

TEST_F(LargeCopyTest, ASelectionWhoseTextIsTooLongIsRefusedAndNothingIsCopied) {
    Open(4096);
    QGuiApplication::clipboard()->setText("before");
    // 4096 bytes in 1BYTE HEX make 256 rows of 5 + 48 + 2 characters.
    CEditActions::SetCopyTextLimit(256 * 55 - 1);
    SelectAll();
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "The selection is too large to copy.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_FALSE(frame->Session().CopyBlock().IsOpen()) << "the bytes are not copied either";

    // Cut of such a selection deletes nothing.
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(frame->Store().GetDataSize(), 4096u);

    CEditActions::SetCopyTextLimit(256 * 55);
    Key(Qt::Key_C, Qt::ControlModifier);
    // The refused Cut gave the second message; the successful copy adds none.
    EXPECT_EQ(prompt.messages.size(), 2) << "the Cut was refused in the same words; the copy says nothing";
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 256 * 55);
    EXPECT_TRUE(frame->Session().CopyBlock().IsOpen());
    EXPECT_EQ(frame->Session().CopyBlock().Count(), 4096u);
}

TEST_F(LargeCopyTest, ALongCopyShowsItsProgressAndEscStopsIt) {
    Open(4 << 20);
    QGuiApplication::clipboard()->setText("before");
    CLongTaskProgress::SetShowDelayMs(0);
    SelectAll();
    // Esc on the progress dialog once it shows, as the user would press it.
    ProgressCanceller canceller;
    window->Edit().Copy();
    canceller.Stop();
    EXPECT_TRUE(canceller.Seen());
    EXPECT_TRUE(prompt.messages.isEmpty()) << "a cancelled copy says nothing";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_FALSE(frame->Session().CopyBlock().IsOpen());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";

    // Uncancelled, the same copy completes.
    window->Edit().Copy();
    const QString text = QGuiApplication::clipboard()->text();
    // 0x400000 bytes: six address digits, a space, sixteen cells and the line break.
    EXPECT_EQ(text.size(), (4 << 20) / 16 * (6 + 1 + 48 + 2));
    EXPECT_TRUE(text.startsWith("000000  00 01 02 03"));
    EXPECT_TRUE(frame->Session().CopyBlock().IsOpen());
    EXPECT_EQ(frame->Session().CopyBlock().Count(), 4u << 20);
}

TEST_F(LargeCopyTest, TheClipboardGetsTheTextBytesOnceAndThePeakStaysNearTheirSize) {
    constexpr uint64_t kBytes = 20 << 20;
    Open(kBytes);
    SelectAll();
    // 0x1400000 bytes: seven address digits, a space, sixteen cells and the line break.
    const uint64_t textBytes = kBytes / 16 * (7 + 1 + 48 + 2);
    // Clearing first drops any earlier clipboard text before the peak is measured.
    QGuiApplication::clipboard()->clear();
    QApplication::processEvents();
    // The peak is reset so that only memory used by this copy counts.
    ASSERT_TRUE(ResetPeakResident());
    const uint64_t before = PeakResidentBytes();
    window->Edit().Copy();
    const uint64_t peak = PeakResidentBytes();

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // A single text/plain format means no second form of the text is held.
    EXPECT_EQ(mime->formats(), QStringList{"text/plain"});
    const QByteArray bytes = mime->data("text/plain");
    ASSERT_EQ(static_cast<uint64_t>(bytes.size()), textBytes);
    EXPECT_TRUE(bytes.startsWith("0000000  00 01 02 03"));
    EXPECT_TRUE(frame->Session().CopyBlock().IsOpen());
    EXPECT_EQ(frame->Session().CopyBlock().Count(), kBytes);
    // The text, the copied bytes and little else: no second form of the text is held at any time.
    if (PeakMemory::kMeaningful) {
        // Here 76021760 × 14 / 10 allows at most 106430464 bytes above the starting peak.
        EXPECT_LE(peak - before, textBytes * 14 / 10)
            << "peak " << (peak - before) << " for a text of " << textBytes;
    }
}

TEST_F(LargeCopyTest, CopyAsBuildsItsTextOnceInTheClipboardsBytes) {
    constexpr uint64_t kBytes = 8 << 20;
    Open(kBytes);
    SelectAll();
    // "    0x00, 0x01, ..." twelve bytes a line: the exact length of the C array's text.
    const uint64_t lines = (kBytes + 11) / 12;
    const uint64_t textBytes =
        std::string("unsigned char data[8388608] = {\n").size() + lines * 4 + kBytes * 6 - 1 + 3;
    QGuiApplication::clipboard()->clear();
    QApplication::processEvents();
    ASSERT_TRUE(ResetPeakResident());
    const uint64_t before = PeakResidentBytes();
    frame->OnCommand(ID_COPY_AS_C);
    const uint64_t peak = PeakResidentBytes();

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QByteArray bytes = mime->data("text/plain");
    ASSERT_EQ(static_cast<uint64_t>(bytes.size()), textBytes);
    EXPECT_TRUE(bytes.startsWith("unsigned char data[8388608] = {\n    0x00, 0x01, "));
    // The last byte, 8388607 mod 256, is 0xff.
    EXPECT_TRUE(bytes.endsWith("0xff\n};\n"));
    if (PeakMemory::kMeaningful) {
        EXPECT_LE(peak - before, textBytes * 14 / 10)
            << "peak " << (peak - before) << " for a text of " << textBytes;
    }
}

} // namespace
