/*
 * Drives the option sheet in a live editor window with keys and clicks, then checks what the
 * frame, its menus, accelerators, settings and data store hold after OK or Esc. RunOptions
 * installs a sheet runner on the window's option controller, so the ID_OPTION command hands the
 * test's drive a shown sheet and returns the sheet's result. Fixture tests share one frame opened
 * on small test data. The two settings tests build whole applications over their own environment
 * and start them again to see what was written. Tests that change process-wide state, the language
 * or the registry choice, set it back at their end.
 */
#include "FrameFixture.h"

#include "app/CEditorWindow.h"
#include "app/CKIVRANApp.h"
#include "options/CColoredValueDlg.h"
#include "options/COptionController.h"
#include "options/COptionPage1.h"
#include "options/COptionPage2.h"
#include "options/COptionPage3.h"
#include "options/COptionPage4.h"
#include "options/COptionSample.h"
#include "options/COptionSheet.h"
#include "options/COptionSpinBox.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "view/CMenuBuilder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>
#include <unistd.h>

namespace {

using Drive = std::function<void(COptionSheet&)>;

// Opens the option sheet through its command, shown and active, and lets the test work it from the
// keyboard; the drive ends the sheet (Return, Esc) or leaves it open for the test to look at.
int RunOptions(CEditorWindow& window, const Drive& drive, const Drive& whileOpen = nullptr) {
    CMainFrame& frame = window.Frame();
    int result = -1;
    // The runner is called in place of the sheet's own run; result is captured by reference so its
    // value outlives OnCommand, and stays -1 if the runner is never called.
    window.Options().SetSheetRunner([&](COptionSheet& sheet) {
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        // Keys sent before the window is exposed and active could miss it, so the drive starts
        // only after this wait.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        drive(sheet);
        // whileOpen runs only when the drive left the sheet open, as when validation refused OK,
        // so the test can inspect the refused state.
        if (sheet.isVisible() && whileOpen) {
            whileOpen(sheet);
        }
        // Rejecting a sheet that is still open ends every run, so a drive that never pressed
        // Return yields Rejected and leaves the settings as they were.
        if (sheet.isVisible()) {
            sheet.reject();
        }
        result = sheet.result();
        return result;
    });
    // The command goes through the frame as a menu choice would; processEvents then lets anything
    // queued by closing the sheet run before the test checks.
    frame.OnCommand(ID_OPTION);
    QApplication::processEvents();
    return result;
}

// Sends the key to the given widget whatever has the focus, unlike PressOnFocus.
void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(target, key, mods);
}

// Focus and keys go where the user's would: to the widget with the focus.
void PressOnFocus(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    // ASSERT_NE returns only from this void helper on failure; the calling drive carries on.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, mods);
}

// The action's text holds the label and, once keys are bound, a tab and the key list.
QString MenuText(CMainFrame& frame, int command) {
    return frame.Menus()->Action(command)->text();
}

class OptionSheetTest : public FrameFixture {};

TEST_F(OptionSheetTest, CtrlOAssignedToSaveOnTheKeycodePageSavesAtOnce) {
    // Three bytes, so a save can be checked byte for byte below.
    Open({0x10, 0x20, 0x30});
    const int result = RunOptions(*window, [](COptionSheet& sheet) {
        // Ctrl+Tab from tab to tab, whatever has the focus, to the fourth page.
        for (int i = 0; i < 3; ++i) {
            PressOnFocus(Qt::Key_Tab, Qt::ControlModifier);
        }
        // Three Ctrl+Tab presses from the first page land on the fourth, the key code page.
        ASSERT_EQ(sheet.Tabs()->currentWidget(), sheet.Keycode());
        COptionPage4* page = sheet.Keycode();
        // The focus is on "Alt(&A)"; the next box is "Ctrl(&C)".
        PressOnFocus(Qt::Key_Tab);
        PressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(page->ctrl->isChecked());
        // The key list holds 70 keys for the chosen modifier.
        ASSERT_EQ(page->keyList->count(), 70);
        page->keyList->setFocus();
        // Typing into the list uses its keyboard search, which selects the item whose text starts
        // with O.
        QTest::keyClicks(page->keyList, "O");
        ASSERT_EQ(page->keyList->selectedItems().size(), 1);
        ASSERT_EQ(page->keyList->selectedItems().front()->text(), "O");
        // The key's binding is shown: File, "&Open", and its keys.
        EXPECT_EQ(page->groupList->currentIndex(), 0);
        EXPECT_EQ(page->commandList->currentItem()->text(), "&Open");
        EXPECT_EQ(page->currentKeys->text(), "Ctrl+O");
        page->commandList->setFocus();
        // Moving the command selection assigns the selected key to the new command, so Save now
        // lists Ctrl+O before its own Ctrl+S.
        Press(page->commandList, Qt::Key_Down);
        EXPECT_EQ(page->commandList->currentItem()->text(), "&Save");
        EXPECT_EQ(page->currentKeys->text(), "Ctrl+O,Ctrl+S");
        PressOnFocus(Qt::Key_Return);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    // Open's label has lost its key text, because Ctrl+O moved to Save.
    EXPECT_EQ(MenuText(*frame, ID_FILE_OPEN), "&Open");
    EXPECT_EQ(MenuText(*frame, ID_FILE_SAVE), "&Save\tCtrl+O,Ctrl+S");

    // Typing "FF" overwrites the first byte and marks the store modified, so a save can be seen.
    Type("FF");
    ASSERT_TRUE(frame->Store().IsModified());
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_FALSE(frame->Store().IsModified()) << "Ctrl+O saved";
    // The file now reads FF 20 30: Ctrl+O saved the edit instead of opening a file.
    EXPECT_EQ(TestEnvironment::ReadFile(env.exeDir + "/data.bin"), std::string("\xFF\x20\x30", 3));
}

TEST_F(OptionSheetTest, NotSpecifiedRemovesABindingAndACursorCommandTakesAKey) {
    // 64 bytes, enough rows of 16 for the cursor move below.
    Open(64);
    const int result = RunOptions(*window, [](COptionSheet& sheet) {
        sheet.Tabs()->setCurrentWidget(sheet.Keycode());
        COptionPage4* page = sheet.Keycode();
        // Turning on Ctrl makes the key list show the Ctrl+ bindings.
        page->ctrl->click();
        page->keyList->setFocus();
        QTest::keyClicks(page->keyList, "J");
        ASSERT_EQ(page->commandList->currentItem()->text(), "&Jump to");
        page->groupList->setFocus();
        Press(page->groupList, Qt::Key_Home); // File
        // Home in the group box picks File, whose list has 14 entries with "Not specified" first.
        ASSERT_EQ(page->commandList->count(), 14);
        page->commandList->setFocus();
        // Entering the list makes its first entry current; Space chooses it: "Not specified".
        Press(page->commandList, Qt::Key_Home);
        Press(page->commandList, Qt::Key_Space);
        EXPECT_EQ(page->currentKeys->text(), "");
        // Ctrl+E: the Cursor group, "Up".
        page->keyList->setCurrentItem(page->keyList->findItems("E", Qt::MatchExactly).value(0));
        EXPECT_EQ(page->commandList->currentItem()->text(), "Not specified");
        page->groupList->setFocus();
        page->groupList->setCurrentIndex(3);
        ASSERT_EQ(page->commandList->count(), 8);
        // No row is selected in the Cursor group, because Ctrl+E has no command in it yet.
        EXPECT_TRUE(page->commandList->selectedItems().isEmpty());
        // Row 2 of the Cursor group is Up; selecting it gives Ctrl+E to that command.
        page->commandList->setCurrentRow(2);
        EXPECT_EQ(page->currentKeys->text(), "Ctrl+E");
        PressOnFocus(Qt::Key_Return);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    // A lookup of 0 means Ctrl+J no longer runs any command, and the menu label below carries no
    // keys.
    EXPECT_EQ(frame->Accelerators()->CommandForKey(0x09, 'J'), 0);
    EXPECT_EQ(MenuText(*frame, ID_JUMP_TO), "&Jump to");
    // Offset 40 is row 2, column 8; Up keeps column 8 in row 1, so 40 - 16 = 24.
    frame->MoveCursorTo(40);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Cursor(), 24u) << "Ctrl+E moves up one row of 16";
}

TEST_F(OptionSheetTest, OnlyAColourChangedRepaintsWithItAndLeavesTheMenusAlone) {
    Open(64);
    // A changed label would be overwritten by any relabelling of the menus, so this marker shows
    // whether one happened.
    frame->Menus()->Action(ID_COPY)->setText("marker");
    const uint32_t kNewBack = 0x203040; // 0x00BBGGRR
    const int result = RunOptions(*window, [&](COptionSheet& sheet) {
        // The chooser stands in for the colour dialog: the button click takes kNewBack at once and
        // reports a choice made.
        sheet.View()->SetColorChooser([&](uint32_t, uint32_t& chosen) {
            chosen = kNewBack;
            return true;
        });
        sheet.Tabs()->setCurrentWidget(sheet.View());
        sheet.View()->backButtons[0]->click();
        // Read as 0x00BBGGRR, 0x203040 is red 0x40, green 0x30, blue 0x20, which the sample shows
        // as its background.
        EXPECT_EQ(sheet.View()->samples[0]->Background(), QColor(0x40, 0x30, 0x20));
        PressOnFocus(Qt::Key_Return);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(frame->Settings().bkColor[0], kNewBack);
    EXPECT_EQ(MenuText(*frame, ID_COPY), "marker") << "not relabelled";
    const QImage image = View()->grab().toImage();
    bool found = false;
    // Every second pixel in both directions is enough to meet a cell drawn on the new background.
    for (int y = 0; y < image.height() && !found; y += 2) {
        for (int x = 0; x < image.width() && !found; x += 2) {
            found = image.pixelColor(x, y) == QColor(0x40, 0x30, 0x20);
        }
    }
    EXPECT_TRUE(found) << "the data is drawn on the new background";

    // The language relabels at once.
    ASSERT_EQ(RunOptions(*window,
                         [](COptionSheet& sheet) {
                             // Choosing Japanese and pressing OK relabels every menu, so the
                             // marker set above is replaced.
                             sheet.General()->japanese->click();
                             PressOnFocus(Qt::Key_Return);
                         }),
              QDialog::Accepted);
    EXPECT_EQ(MenuText(*frame, ID_COPY), QString::fromUtf8("コピー(&C)\tCtrl+Ins,Ctrl+C"));
    EXPECT_EQ(frame->Menus()->TopMenu(0)->title(), QString::fromUtf8("ファイル(&F)"));
    // The language is process-wide state in the text table; setting it back keeps later tests
    // reading the labels they expect.
    CTextTable::SetLanguage(1);
}

TEST_F(OptionSheetTest, ValuesOutOfRangeKeepTheSheetOpenOnTheirPage) {
    // One refused entry: the page index, the widget's object name, the text typed and the message
    // the prompt must show.
    struct Case {
        int page;
        const char* field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {0, "maxUndoSize", "100", "Please enter an integer between 4096 and 4294967295."},
        {0, "maxUndoSize", "4096x", "Please enter an integer."},
        {1, "precision", "0", "Please enter an integer between 1 and 15."},
        {1, "precision", "16", "Please enter an integer between 1 and 15."},
        {2, "elapse", "-5", "Please enter an integer between 0 and 2147483647."},
    };
    for (const Case& c : cases) {
        // Messages are cleared per case so the count below belongs to this run only.
        prompt.messages.clear();
        const int result = RunOptions(
            *window,
            [&](COptionSheet& sheet) {
                // Widgets are found by object name; a missing name fails this case before any keys
                // are sent.
                auto* field = sheet.findChild<QWidget*>(c.field);
                ASSERT_NE(field, nullptr) << c.field;
                sheet.Tabs()->setCurrentIndex(c.page);
                // The period belongs to the library and shared-memory modes.
                if (c.page == 2) {
                    sheet.Important()->dllMode->click();
                }
                // Line edits take text directly; spin boxes get real key presses so their own
                // validation sees the text.
                if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                    edit->setText(c.text);
                } else {
                    auto* spin = qobject_cast<QSpinBox*>(field);
                    spin->setFocus();
                    spin->selectAll();
                    QTest::keyClicks(spin, c.text);
                }
                // Leaving the page before OK makes the check below prove the sheet returned to the
                // page of the bad value.
                sheet.Tabs()->setCurrentIndex(3);
                sheet.OkButton()->setFocus();
                PressOnFocus(Qt::Key_Return);
            },
            [&](COptionSheet& sheet) {
                EXPECT_EQ(sheet.Tabs()->currentIndex(), c.page) << c.field << " " << c.text;
                QWidget* focus = QApplication::focusWidget();
                auto* field = sheet.findChild<QWidget*>(c.field);
                // The focus may sit on a child of the field, such as a spin box's inner edit.
                EXPECT_TRUE(focus == field || (focus && field->isAncestorOf(focus))) << c.field;
            });
        // The sheet stayed open after the message, so RunOptions rejected it.
        EXPECT_EQ(result, QDialog::Rejected) << c.field << " " << c.text;
        ASSERT_EQ(prompt.messages.size(), 1) << c.field << " " << c.text;
        EXPECT_EQ(prompt.messages[0], c.message);
    }
    // Every case ended rejected, so these settings keep their values from before the loop.
    EXPECT_EQ(frame->Settings().maxUndoSize, 1000000);
    EXPECT_EQ(frame->Settings().floatPrecision, 3);

    // The lowest undo size is accepted; Esc discards what was entered.
    ASSERT_EQ(RunOptions(*window,
                         [](COptionSheet& sheet) {
                             // 4096 is the lowest value the range message allows, and it is
                             // accepted.
                             sheet.General()->maxUndoSize->setText("4096");
                             PressOnFocus(Qt::Key_Return);
                         }),
              QDialog::Accepted);
    EXPECT_EQ(frame->Settings().maxUndoSize, 4096);
    ASSERT_EQ(RunOptions(*window,
                         [](COptionSheet& sheet) {
                             sheet.General()->maxUndoSize->setText("8192");
                             // This click and the new size are both discarded by Esc, checked by
                             // the two lines at the end.
                             sheet.General()->messageOnDelete->click();
                             PressOnFocus(Qt::Key_Escape);
                         }),
              QDialog::Rejected);
    EXPECT_EQ(frame->Settings().maxUndoSize, 4096);
    EXPECT_EQ(frame->Settings().optionFlags & 1, 0);
}

TEST_F(OptionSheetTest, AModeChangeClearsMarksAndOkInDllModeReloadsTheLibrary) {
    const std::string library = std::string(KIVRAN_LIB_DIR) + "/libkvrdll.so";
    // Without the built library the test stops here with a message instead of failing inside the
    // mode switch.
    ASSERT_EQ(::access(library.c_str(), R_OK), 0) << library << " missing: build the kvrdll target";
    Open(64);
    // A mark and a difference exist before the switch, so their clearing by the mode change can be
    // seen.
    frame->Store().AddMark(3);
    frame->Differences().Add(5);
    const int result = RunOptions(*window, [&](COptionSheet& sheet) {
        COptionPage2* page = sheet.Important();
        sheet.Tabs()->setCurrentWidget(page);
        // The library settings are enabled only while library mode is chosen, and the
        // shared-memory ones then stay disabled.
        EXPECT_FALSE(page->dllGroup->isEnabled());
        page->dllMode->click();
        EXPECT_TRUE(page->dllGroup->isEnabled());
        EXPECT_FALSE(page->mmfGroup->isEnabled());
        page->dllFileName->setText(QString::fromStdString(library));
        page->dllMemorySize->setText("64");
        page->dllSymbolFile->clear();
        PressOnFocus(Qt::Key_Return);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(frame->Store().Mode(), CDataStore::kModeDll);
    EXPECT_TRUE(frame->Store().Library().IsLoaded());
    EXPECT_TRUE(frame->Store().Marks().empty());
    EXPECT_TRUE(frame->Differences().Empty());
    EXPECT_FALSE(frame->Store().HasDataBlock()) << "the file buffer is gone";
    // The size is the library memory size entered on the page, not the old file's size.
    EXPECT_EQ(frame->Store().GetDataSize(), 64u);

    // The library's memory starts as its offsets; a write stays until the library is loaded again.
    const unsigned char written = 0xAA;
    // 0xAA is written at offset 7, where the library's memory started as 7.
    ASSERT_EQ(frame->Store().WriteData(7, &written, 1, 0, 0), 1u);
    frame->Differences().Add(9);
    ASSERT_EQ(RunOptions(*window, [](COptionSheet&) { PressOnFocus(Qt::Key_Return); }), QDialog::Accepted);
    unsigned char byte = 0;
    ASSERT_EQ(frame->Store().ReadData(7, &byte, 1), 1u);
    // Reading 7 again shows the OK reloaded the library and dropped the 0xAA.
    EXPECT_EQ(byte, 7) << "OK loaded the library again although nothing changed";
    EXPECT_FALSE(frame->Differences().Empty()) << "the mode did not change";

    // Back to file mode: no refresh, the library let go.
    ASSERT_EQ(RunOptions(*window,
                         [](COptionSheet& sheet) {
                             // Leaving library mode changes the mode, so the differences recorded
                             // above are cleared.
                             sheet.Important()->fileMode->click();
                             PressOnFocus(Qt::Key_Return);
                         }),
              QDialog::Accepted);
    EXPECT_EQ(frame->Store().Mode(), CDataStore::kModeFile);
    EXPECT_FALSE(frame->Store().Library().IsLoaded());
    EXPECT_TRUE(frame->Differences().Empty());
}

// Everything the pages hold survives OK and a restart of the program, here with the settings moved to the
// per-user typed store on the way.
TEST(OptionSettingsTest, WhatTheSheetChangedIsThereAfterARestart) {
    // Each application below reads the ini written here and writes its settings back on exit.
    EnsureApplication();
    TestEnvironment env;
    FakePrompt prompt;
    env.WriteIni("[Option]\nOption1=2\nLanguage=1\n");
    // The strong value is copied before the restart, so the restarted settings can be compared
    // with it.
    ColorValueRecord strong;
    {
        // The first application lives only inside this block and is destroyed before the second
        // one starts.
        CKIVRANApp app;
        ASSERT_TRUE(app.InitInstance({}, &prompt));
        CMainFrame& frame = *app.MainFrame();
        const int result = RunOptions(*app.Window(), [&](COptionSheet& sheet) {
            COptionPage3* general = sheet.General();
            general->messageOnDelete->click();
            general->maxFileSize->setText("123456");
            EXPECT_TRUE(general->editDirect->isChecked()) << "files read from disk are edited by default";
            general->editDirect->click();
            general->maxUndoSize->setText("8192");
            general->useRegistry->click();
            general->macroDir->setText("/tmp/macros");
            general->dynamicMark->click();
            COptionPage1* view = sheet.View();
            // The chooser stands in for the colour dialog, so the fifth text colour becomes
            // 0x112233 with no window.
            view->SetColorChooser([](uint32_t, uint32_t& chosen) {
                chosen = 0x112233;
                return true;
            });
            view->charButtons[5]->click();
            view->precision->setValue(7);
            // The value dialog is filled and accepted by code; "4*" leaves the low digit of byte 0
            // open.
            view->SetValueDialog([](CColoredValueDlg& dialog) {
                dialog.Field(0)->setText("4*");
                dialog.Field(1)->setText("7F");
                dialog.accept();
                return dialog.result() == QDialog::Accepted;
            });
            view->addButton->click();
            EXPECT_EQ(view->strongList->count(), 1);
            // The sample shows the two entered bytes as typed, separated by a space.
            EXPECT_EQ(view->strongSample->Text(), "4* 7F");
            COptionPage2* important = sheet.Important();
            important->readFuncName->setText("MYREAD");
            important->mmfMemorySize->setText("4096");
            important->elapse->setText("250");
            COptionPage4* keys = sheet.Keycode();
            keys->alt->click();
            keys->keyList->setCurrentRow(0); // Alt+F1
            // Group 7, row 1 binds the Alt+F1 key chosen above to "&Version".
            keys->groupList->setCurrentIndex(7);
            keys->commandList->setCurrentRow(1); // "&Version"
            PressOnFocus(Qt::Key_Return);
        });
        ASSERT_EQ(result, QDialog::Accepted);
        ASSERT_EQ(frame.Settings().strongData.size(), 1u);
        strong = frame.Settings().strongData[0];
        // Closing the frame and exiting the application write the settings that the second start
        // reads.
        frame.close();
        app.ExitInstance();
    }
    CKIVRANApp again;
    ASSERT_TRUE(again.InitInstance({}, &prompt));
    const KivranSettings& s = again.MainFrame()->Settings();
    // Clicking useRegistry moved the settings to the per-user store, and the restart reads them
    // from there.
    EXPECT_EQ(CKIVRANApp::UseRegistry(), 1);
    EXPECT_EQ(s.optionFlags & 0x21, 0x21);
    EXPECT_EQ(s.maxFileSizeForMemory, 123456);
    EXPECT_EQ(s.editDirect, 0);
    EXPECT_FALSE(again.MainFrame()->Store().Settings().editDirect) << "the store follows the setting";
    EXPECT_EQ(s.maxUndoSize, 8192);
    EXPECT_EQ(s.macroDir, "/tmp/macros");
    EXPECT_EQ(s.textColor[5], 0x112233u);
    EXPECT_EQ(s.floatPrecision, 7);
    ASSERT_EQ(s.strongData.size(), 1u);
    EXPECT_EQ(s.strongData[0].value, strong.value);
    EXPECT_EQ(s.strongData[0].mask, 0xFFFFFFF0u) << "the low digit of byte 0 is open";
    // Two entered fields give a record two bytes long.
    EXPECT_EQ(s.strongData[0].size, 2);
    EXPECT_EQ(s.readFuncName, "MYREAD");
    EXPECT_EQ(s.mmfMemorySize, 4096);
    EXPECT_EQ(s.elapse, 250);
    EXPECT_EQ(s.keyTable.size(), 17u);
    EXPECT_EQ(CKeyTable(s.keyTable).CommandForKey(0x11, 0x70), ID_APP_ABOUT);
    EXPECT_EQ(again.MainFrame()->Menus()->Action(ID_APP_ABOUT)->text(), "&Version\tAlt+F1");
    again.MainFrame()->close();
    again.ExitInstance();
    // The registry choice is process-wide; setting it back keeps other tests on the ini file.
    CKIVRANApp::SetUseRegistry(0);
}

// "Detect format by content" on the General page: ticked by default, cleared with the mouse it is 0 in the
// window and in Kivran.ini after a restart, and the page shows it cleared; ticked again it is 1 once more.
TEST(OptionSettingsTest, DetectFormatCheckBoxRoundTripsTheSetting) {
    EnsureApplication();
    TestEnvironment env;
    FakePrompt prompt;
    env.WriteIni("[Option]\nOption1=2\nLanguage=1\n");
    // Each call runs a whole application: checks the starting value, clicks the box, presses OK,
    // checks the new value and exits, which writes the ini.
    auto clickDetect = [&](bool expectedBefore) {
        CKIVRANApp app;
        EXPECT_TRUE(app.InitInstance({}, &prompt));
        CMainFrame& frame = *app.MainFrame();
        EXPECT_EQ(frame.Settings().detectFormat, expectedBefore ? 1 : 0);
        const int result = RunOptions(*app.Window(), [&](COptionSheet& sheet) {
            QCheckBox* box = sheet.General()->detectFormat;
            EXPECT_EQ(box->text(), "Detect format by content");
            EXPECT_EQ(box->isChecked(), expectedBefore);
            sheet.Tabs()->setCurrentWidget(sheet.General());
            // The click lands 5 pixels from the left at mid height, on the box's indicator, as a
            // user's would.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
            PressOnFocus(Qt::Key_Return);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(frame.Settings().detectFormat, expectedBefore ? 0 : 1);
        frame.close();
        app.ExitInstance();
    };
    clickDetect(true);
    // After the first run the ini holds 0, which the second run must read as its starting value.
    EXPECT_NE(env.ReadIni().find("DetectFormat=0"), std::string::npos) << env.ReadIni();
    clickDetect(false);
    EXPECT_NE(env.ReadIni().find("DetectFormat=1"), std::string::npos) << env.ReadIni();
}

} // namespace
