/*
 * Drives the script input dialog and the real prompt's modal dialogs with simulated keys and
 * input-method commits. The tests check titles, labels, alignment, conversion of the value into
 * code page 932 text, refusal messages and returned button numbers. FakePrompt collects the
 * messages CInputData raises, so a refusal can be checked without a real box. The fixture switches
 * the text-table language to 1 and restores the previous one, because message boxes read their
 * button labels from it. Each blocking call is preceded by WhenModal, which answers it.
 */
#include "support/FakePrompt.h"

#include "settings/CTextTable.h"
#include "uikit/CInputData.h"
#include "uikit/CUserPrompt.h"

#include "support/TestApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The prompt dialog of scripts, the script message box and the real prompt's modal dialogs. Modal dialogs
// are answered from a zero-time timer, which fires inside the dialog's own event loop once it is shown.
class ScriptPromptTest : public ::testing::Test {
protected:
    // Language 1 is the table whose texts are English, as the expected labels below show; the old
    // value is saved so one test cannot leak its language into the next.
    void SetUp() override {
        EnsureApplication();
        savedLanguage = CTextTable::Language();
        CTextTable::SetLanguage(1);
    }
    void TearDown() override { CTextTable::SetLanguage(savedLanguage); }

    // Waits until the dialog is the active window, so that key clicks reach its focused field; an
    // ASSERT in this void helper ends only the helper.
    static void Show(QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Ctrl+A then Delete empties the field through the keyboard, so the dialog's own edit handling
    // sees the change. ASCII characters are typed as keys; any other character is committed
    // through an input-method event, one per character.
    static void Replace(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(field, &commit);
            }
        }
    }
    // Runs action on the modal dialog that the next call opens.
    static void WhenModal(std::function<void(QWidget*)> action) {
        // action is copied into the lambda because WhenModal returns long before the timer fires.
        QTimer::singleShot(0, qApp, [action]() {
            QWidget* modal = QApplication::activeModalWidget();
            // If the call did not open a modal dialog, a failure is recorded instead of handing
            // null to action.
            if (modal == nullptr) {
                ADD_FAILURE() << "no modal dialog is open";
                return;
            }
            action(modal);
        });
    }

    int savedLanguage = 0;
    FakePrompt prompt;
};

// Columns of a field's image, away from its frame, that are not the background colour.
std::vector<int> InkColumns(QLineEdit* field) {
    // Grabs the field as drawn and scans each column from 4 pixels inside either edge, looking
    // only at the middle half of the rows. The first pixel that differs from the palette's Base
    // colour adds that column once and ends the column. Columns come out ascending, so front is
    // the leftmost ink and back the rightmost. A field 8 pixels wide or less gives an empty list.
    QImage image = field->grab().toImage();
    const QRgb base = field->palette().color(QPalette::Base).rgb();
    std::vector<int> columns;
    for (int x = 4; x < image.width() - 4; ++x) {
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            if (image.pixel(x, y) != base) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

TEST_F(ScriptPromptTest, PromptShowsTitlePromptAndValueAlignedByType) {
    struct Case {
        int valueType;
        const char* text;
        int expectedType;
        bool right;
    };
    // Each case is the type passed in, the text shown, the type the dialog must report and whether
    // it is right-aligned. Types 0 and 42 are expected to be reported as 5, and only type 9 is
    // left-aligned.
    const Case cases[] = {
        {1, "-5", 1, true},     {2, "200", 2, true},        {3, "-300", 3, true},     {4, "60000", 4, true},
        {5, "-70000", 5, true}, {6, "4000000000", 6, true}, {7, "1.500000", 7, true}, {8, "2.5e+20", 8, true},
        {9, "abc", 9, false},   {0, "0", 5, true},          {42, "0", 5, true},
    };
    for (const Case& c : cases) {
        CInputData dialog("Enter the count", "Macro", c.valueType, c.text, 1, prompt);
        Show(dialog);
        EXPECT_EQ(dialog.windowTitle(), "Macro");
        EXPECT_EQ(dialog.PromptLabel()->text(), "Enter the count");
        EXPECT_EQ(dialog.PromptLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog.ValueType(), c.expectedType) << c.valueType;
        EXPECT_EQ(dialog.ValueField()->text(), c.text);
        EXPECT_EQ(dialog.ValueField()->alignment() & Qt::AlignHorizontal_Mask,
                  c.right ? Qt::AlignRight : Qt::AlignLeft)
            << c.valueType;
        EXPECT_TRUE(dialog.ValueField()->hasFocus());

        // The value is drawn at the side it is aligned to.
        dialog.ValueField()->deselect();
        // Right-aligned text must start right of the middle column; left-aligned text must end
        // left of it.
        std::vector<int> ink = InkColumns(dialog.ValueField());
        ASSERT_FALSE(ink.empty()) << c.valueType;
        const int middle = dialog.ValueField()->width() / 2;
        if (c.right) {
            EXPECT_GT(ink.front(), middle) << c.valueType;
        } else {
            EXPECT_LT(ink.back(), middle) << c.valueType;
        }
    }
}

TEST_F(ScriptPromptTest, PromptAcceptsAValueOfItsTypeAsCodePage932Text) {
    struct Case {
        int valueType;
        QString typed;
        std::string expected;
    };
    // Each value is typed into a dialog that starts at 0, and the accepted Text must be the typed
    // text as code page 932 bytes. The ASCII part of the type 9 case stays as typed, and an empty
    // text is accepted for type 9.
    const Case cases[] = {
        {1, "-128", "-128"},
        {2, "255", "255"},
        {4, "65535", "65535"},
        {6, "4294967295", "4294967295"},
        {7, "1.25", "1.25"},
        {8, "-3e100", "-3e100"},
        {9, QString::fromUtf8("名前 x"), "\x96\xBC\x91\x4F x"},
        {9, "", ""},
    };
    for (const Case& c : cases) {
        CInputData dialog("p", "t", c.valueType, "0", 1, prompt);
        Show(dialog);
        Replace(dialog.ValueField(), c.typed);
        QTest::keyClick(dialog.ValueField(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.typed.toStdString();
        EXPECT_EQ(dialog.Text(), c.expected) << c.typed.toStdString();
    }
    // Valid values raise no message.
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(ScriptPromptTest, PromptReportsAnIllegalValueInTheRunsLanguageAndStaysOpen) {
    struct Case {
        int valueType;
        int language;
        QString typed;
        const char* message;
    };
    // The second number is the language the dialog is built with: 1 expects the English message, 0
    // the Japanese one. Values out of range, such as 256 for type 2, and malformed numbers such as
    // 1.2.3 get the same message as stray letters.
    const Case cases[] = {
        {5, 1, "12a", "Find illegal charactor"},
        {2, 1, "256", "Find illegal charactor"},
        {1, 0, "x", "変な文字があります"},
        {7, 0, "1.2.3", "変な文字があります"},
        // A character that code page 932 cannot hold cannot be handed to the script.
        {9, 1, QString::fromUtf8("caf\xC3\xA9"), "Find illegal charactor"},
    };
    for (const Case& c : cases) {
        // messages accumulates across iterations, so it is emptied for each case.
        prompt.messages.clear();
        CInputData dialog("p", "t", c.valueType, "7", c.language, prompt);
        Show(dialog);
        Replace(dialog.ValueField(), c.typed);
        QTest::keyClick(dialog.ValueField(), Qt::Key_Return);
        ASSERT_EQ(prompt.messages, QStringList{QString::fromUtf8(c.message)}) << c.typed.toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.ValueField()->hasFocus());
        EXPECT_EQ(dialog.Text(), "7") << "nothing is taken from a refused text";

        // The same dialog must still accept a valid value after a refusal, so a refusal leaves it
        // usable.
        Replace(dialog.ValueField(), "9");
        QTest::keyClick(dialog.ValueField(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Text(), "9");
    }
}

TEST_F(ScriptPromptTest, PromptCancelKeepsTheValueAndIsLabelledInTheRunsLanguage) {
    // The Cancel label follows the language argument, while OK reads the same in both. Escape
    // rejects without taking the typed 99, so Text still gives the initial 12.
    for (int language : {0, 1}) {
        CInputData dialog("p", "t", 5, "12", language, prompt);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(),
                  language == 1 ? QString("Cancel") : QString::fromUtf8("キャンセル"));
        EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), "OK");
        Show(dialog);
        Replace(dialog.ValueField(), "99");
        QTest::keyClick(dialog.ValueField(), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.Text(), "12");
    }
}

TEST_F(ScriptPromptTest, RealPromptOpensThePromptDialogAndHandsBackTheEnteredText) {
    // InputData opens a CInputData modally with the given string as its value. It returns true on
    // Return and writes the entered text back into that same string.
    CUserPrompt real;
    std::string text = "\x82\xA0"; // あ
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<CInputData*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("題"));
        EXPECT_EQ(dialog->ValueField()->text(), QString::fromUtf8("あ"));
        EXPECT_EQ(dialog->ValueType(), 9);
        dialog->ValueField()->setText("ok");
        QTest::keyClick(dialog->ValueField(), Qt::Key_Return);
    });
    ASSERT_TRUE(real.InputData(nullptr, "p", QString::fromUtf8("題"), 9, 1, text));
    EXPECT_EQ(text, "ok");

    // Escape makes InputData return false, and the string keeps the text from the previous call.
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_FALSE(real.InputData(nullptr, "p", "t", 5, 1, text));
    EXPECT_EQ(text, "ok") << "Cancel leaves the text alone";
}

// style is passed to MessageBox unchanged. english and japanese list the expected button labels by
// position. numbers gives the value MessageBox returns when the button at the same position is
// pressed, and icon the expected icon.
struct BoxCase {
    uint32_t style;
    std::vector<const char*> english;
    std::vector<const char*> japanese;
    std::vector<int> numbers;
    QMessageBox::Icon icon;
};

TEST_F(ScriptPromptTest, MessageBoxShowsTheButtonSetAndIconAndReturnsTheButtonNumber) {
    const BoxCase cases[] = {
        {0x00, {"OK"}, {"OK"}, {1}, QMessageBox::NoIcon},
        {0x01, {"OK", "Cancel"}, {"OK", "キャンセル"}, {1, 2}, QMessageBox::NoIcon},
        {0x12,
         {"&Abort", "&Retry", "&Ignore"},
         {"中止(&A)", "再試行(&R)", "無視(&I)"},
         {3, 4, 5},
         QMessageBox::Critical},
        {0x23,
         {"&Yes", "&No", "Cancel"},
         {"はい(&Y)", "いいえ(&N)", "キャンセル"},
         {6, 7, 2},
         QMessageBox::Question},
        {0x34, {"&Yes", "&No"}, {"はい(&Y)", "いいえ(&N)"}, {6, 7}, QMessageBox::Warning},
        {0x45, {"&Retry", "Cancel"}, {"再試行(&R)", "キャンセル"}, {4, 2}, QMessageBox::Information},
        // Sets the scripts do not know show OK.
        {0x0E, {"OK"}, {"OK"}, {1}, QMessageBox::NoIcon},
    };
    CUserPrompt real;
    for (const BoxCase& c : cases) {
        // Each button of each style is pressed once in each language, and every press is a
        // separate modal call. MessageBox takes its labels from CTextTable, so the language is
        // switched here rather than passed in.
        for (int language : {1, 0}) {
            CTextTable::SetLanguage(language);
            const std::vector<const char*>& labels = language == 1 ? c.english : c.japanese;
            for (size_t pressed = 0; pressed < c.numbers.size(); ++pressed) {
                // c and labels are captured by reference; they outlive the lambda because
                // MessageBox blocks in this iteration until the box is closed.
                WhenModal([&c, &labels, pressed](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("題名"));
                    EXPECT_EQ(box->text(), "<b>body</b>");
                    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "script text is never markup";
                    EXPECT_EQ(box->icon(), c.icon) << c.style;
                    QList<QAbstractButton*> buttons = box->buttons();
                    ASSERT_EQ(buttons.size(), static_cast<int>(labels.size())) << c.style;
                    QAbstractButton* target = nullptr;
                    // Every expected label must be on some button. The button carrying the label
                    // at position pressed is the one clicked, and its number must be returned.
                    for (size_t i = 0; i < labels.size(); ++i) {
                        bool found = false;
                        for (QAbstractButton* b : buttons) {
                            if (b->text() == QString::fromUtf8(labels[i])) {
                                found = true;
                                if (i == pressed) {
                                    target = b;
                                }
                            }
                        }
                        EXPECT_TRUE(found) << c.style << " " << labels[i];
                    }
                    ASSERT_NE(target, nullptr);
                    target->click();
                });
                // The body is deliberately markup; the box must show it as plain text.
                EXPECT_EQ(real.MessageBox(nullptr, "<b>body</b>", QString::fromUtf8("題名"), c.style),
                          c.numbers[pressed])
                    << "style " << c.style << " button " << pressed << " language " << language;
            }
        }
    }
}

TEST_F(ScriptPromptTest, MessageBoxEnterPressesTheFirstButton) {
    CUserPrompt real;
    for (uint32_t style : {1u, 3u, 4u, 5u}) {
        WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        // Return presses the first button, so the expected result is that button's number: 1 for
        // style 1, 4 for style 5 and 6 for styles 3 and 4.
        const int first = style == 1 ? 1 : style == 5 ? 4 : 6;
        EXPECT_EQ(real.MessageBox(nullptr, "x", "KIVRAN", style), first) << style;
    }
}

} // namespace
