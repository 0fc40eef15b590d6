/*
 * Drives CColoredValueDlg through Qt Test, with a FakePrompt that counts beeps. The dialog shows a
 * ColorValueRecord's bytes in four hex fields, rejects a bad field, and reads the record back when
 * Return is pressed. Its colour buttons call an injected chooser and recolour the sample label.
 * The fixture switches CTextTable to language 1, whose texts the tests expect in English, and
 * restores the saved language afterwards.
 */
#include "support/FakePrompt.h"
#include "support/TestApplication.h"

#include "options/CColoredValueDlg.h"
#include "settings/CTextTable.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The default background handed to each dialog; read as 0x00BBGGRR it is blue 0xA0, which the
// sample test checks.
constexpr uint32_t kDataBk = 0xA00000;

// size is narrowed to uint8_t.
ColorValueRecord Record(uint32_t value, uint32_t mask, int size, uint32_t text, uint32_t bk) {
    ColorValueRecord r;
    r.value = value;
    r.mask = mask;
    r.size = static_cast<uint8_t>(size);
    r.textColor = text;
    r.bkColor = bk;
    return r;
}

class ColoredValueDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The language is global state, so it is saved here and restored in TearDown, where later
        // tests would otherwise see it changed.
        savedLanguage = CTextTable::Language();
        CTextTable::SetLanguage(1);
    }
    void TearDown() override { CTextTable::SetLanguage(savedLanguage); }

    // The window must be active so that focus checks and key clicks reach the fields.
    static void Show(QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Replaces a field's text as a user does and presses Return.
    static void Enter(CColoredValueDlg& dialog, const char* const texts[4]) {
        // Ctrl+A and then Delete clear a field before typing; Return is pressed in the last field.
        for (int i = 0; i < 4; ++i) {
            QLineEdit* field = dialog.Field(i);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, texts[i]);
        }
        QTest::keyClick(dialog.Field(3), Qt::Key_Return);
    }
    static QColor SampleBackground(CColoredValueDlg& dialog) {
        const QImage image = dialog.Sample()->grab().toImage();
        // Pixel (3, 3) lies inside the label near its corner, where the background shows.
        return image.pixelColor(3, 3);
    }

    FakePrompt prompt;
    int savedLanguage = 0;
};

TEST_F(ColoredValueDlgTest, OpensWithTheRecordsBytesAndEnglishTexts) {
    // Value bytes 11, 27, 03, FF under mask bytes FF, F0, 0F, FF: byte 0 is fully masked, giving
    // "11"; byte 1 keeps only its high nibble, giving "2*"; byte 2 keeps only its low nibble,
    // giving "*3".
    CColoredValueDlg dialog(Record(0xFF032711, 0xFF0FF0FF, 3, 0xFFFFFF, 0x0000FF), kDataBk, &prompt);
    EXPECT_EQ(dialog.windowTitle(), "Add/Edit Strong Data");
    // With size 3, the fourth byte's field is empty.
    const char* expected[4] = {"11", "2*", "*3", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog.Field(i)->text(), expected[i]) << i;
    }
    EXPECT_EQ(dialog.Sample()->text(), "11-2*-*3-FF");
    EXPECT_EQ(dialog.findChild<QPushButton*>("textColor")->text(), "Text");
    EXPECT_EQ(dialog.findChild<QPushButton*>("backgroundColor")->text(), "Background");
}

TEST_F(ColoredValueDlgTest, JapaneseKeepsTheBuiltInTexts) {
    CTextTable::SetLanguage(0);
    CColoredValueDlg dialog(ColorValueRecord(), kDataBk, &prompt);
    EXPECT_EQ(dialog.findChild<QPushButton*>("textColor")->text(), QString::fromUtf8("文字色"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("backgroundColor")->text(), QString::fromUtf8("背景色"));
}

TEST_F(ColoredValueDlgTest, ABadFieldBeepsTakesTheFocusAndKeepsTheDialogOpen) {
    struct Case {
        const char* texts[4];
        int bad;
    };
    // "G1" is not hex and "1." has a stray character; "  " holds only spaces, which counts as bad
    // rather than empty. bad is the index of the field that must take the focus.
    const Case cases[] = {
        {{"11", "G1", "", ""}, 1},
        {{"", "", "", "1."}, 3},
        {{"2*", "", "  ", ""}, 2},
    };
    for (const Case& c : cases) {
        CColoredValueDlg dialog(ColorValueRecord(), kDataBk, &prompt);
        Show(dialog);
        const int beeps = prompt.beeps;
        Enter(dialog, c.texts);
        EXPECT_EQ(prompt.beeps, beeps + 1) << c.bad;
        EXPECT_TRUE(dialog.isVisible()) << c.bad;
        // The dialog stays open and not accepted. The whole bad text must be selected, as
        // selectedText compares it with the full entry.
        EXPECT_EQ(dialog.result(), 0) << c.bad;
        EXPECT_TRUE(dialog.Field(c.bad)->hasFocus()) << c.bad;
        EXPECT_EQ(dialog.Field(c.bad)->selectedText(), c.texts[c.bad]) << c.bad;
    }
}

TEST_F(ColoredValueDlgTest, OkReadsTheFieldsUpToTheFirstEmptyOne) {
    CColoredValueDlg dialog(Record(0, 0, 0, 0x00FF00, 0x0000FF), kDataBk, &prompt);
    Show(dialog);
    // Reading stops at the first empty field, so the "FF" in field 2 is ignored and size is 1.
    // "2*" gives value 0x20 with a mask whose low nibble is 0; the mask's other bytes stay 0xFF,
    // giving 0xFFFFFFF0. The colours stay unchanged.
    const char* texts[4] = {"2*", "", "FF", ""};
    Enter(dialog, texts);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.beeps, 0);
    const ColorValueRecord& r = dialog.Record();
    EXPECT_EQ(r.size, 1);
    EXPECT_EQ(r.value, 0x20u);
    EXPECT_EQ(r.mask, 0xFFFFFFF0u);
    EXPECT_EQ(r.textColor, 0x00FF00u);
    EXPECT_EQ(r.bkColor, 0x0000FFu);
}

TEST_F(ColoredValueDlgTest, ClearingEveryFieldGivesSizeZero) {
    // Clearing every field is accepted as size 0, with no beep.
    CColoredValueDlg dialog(Record(0x11, 0xFFFFFFFF, 1, 0, 0), kDataBk, &prompt);
    Show(dialog);
    const char* texts[4] = {"", "", "", ""};
    Enter(dialog, texts);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Record().size, 0);
}

TEST_F(ColoredValueDlgTest, TheSampleFollowsTheChosenColours) {
    CColoredValueDlg dialog(Record(0x11, 0xFFFFFFFF, 1, 0x000000, ColorValueRecord::kNoBackground), kDataBk,
                            &prompt);
    std::vector<uint32_t> startedAt;
    uint32_t answer = 0;
    // The chooser gets the starting colour, writes its answer into chosen, and returns true to
    // accept it.
    dialog.SetColorChooser([&](uint32_t initial, uint32_t& chosen) {
        startedAt.push_back(initial);
        chosen = answer;
        return true;
    });
    Show(dialog);
    // Colours are kept as 0x00BBGGRR. Without a background of its own the sample shows the default one.
    EXPECT_EQ(SampleBackground(dialog), QColor(0x00, 0x00, 0xA0));

    answer = 0x00FFFF;
    QTest::mouseClick(dialog.findChild<QPushButton*>("backgroundColor"), Qt::LeftButton);
    answer = 0x0000FF;
    QTest::mouseClick(dialog.findChild<QPushButton*>("textColor"), Qt::LeftButton);
    // The background chooser starts at black while there is none, the text chooser at the text colour.
    EXPECT_EQ(startedAt, (std::vector<uint32_t>{0x000000, 0x000000}));
    // The answer 0x00FFFF, read as 0x00BBGGRR, is red FF, green FF, blue 00; the answer 0x0000FF
    // for the text is pure red.
    EXPECT_EQ(SampleBackground(dialog), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(dialog.Sample()->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));

    // Return accepts the dialog and copies both chosen colours into the record.
    QTest::keyClick(dialog.Field(0), Qt::Key_Return);
    EXPECT_EQ(dialog.Record().bkColor, 0x00FFFFu);
    EXPECT_EQ(dialog.Record().textColor, 0x0000FFu);
}

TEST_F(ColoredValueDlgTest, AnAbandonedColourChoiceChangesNothing) {
    CColoredValueDlg dialog(Record(0x11, 0xFFFFFFFF, 1, 0x123456, 0x654321), kDataBk, &prompt);
    // The chooser writes a colour but returns false, so both colours must stay as they were.
    dialog.SetColorChooser([](uint32_t, uint32_t& chosen) {
        chosen = 0xFFFFFF;
        return false;
    });
    Show(dialog);
    QTest::mouseClick(dialog.findChild<QPushButton*>("textColor"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("backgroundColor"), Qt::LeftButton);
    QTest::keyClick(dialog.Field(0), Qt::Key_Return);
    EXPECT_EQ(dialog.Record().textColor, 0x123456u);
    EXPECT_EQ(dialog.Record().bkColor, 0x654321u);
}

} // namespace
