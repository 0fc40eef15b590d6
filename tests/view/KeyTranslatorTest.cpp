/*
 * Checks the mapping between Qt key events and the key table's stored records. Translate turns a
 * Qt key and its modifiers into a flag byte and a key code, and ToQtKey goes back from a record to
 * a Qt key. Candidates lists the records a Qt key and modifiers may stand for, best match first,
 * and CommandFor looks an event up in a CKeyTable. The second test requires every assignable
 * combination to come back as the first candidate of the key that types it.
 */
#include "settings/CKeyTable.h"
#include "settings/CommandIds.h"
#include "view/CKeyTranslator.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

TEST(KeyTranslator, QtKeysBecomeVirtualKeys) {
    struct Case {
        int qtKey;
        unsigned int modifiers;
        uint8_t flags;
        uint16_t key;
    };
    // Each case is a Qt key and its modifiers, and the flag byte and key code Translate must give
    // for them.
    const Case cases[] = {
        {Qt::Key_C, Qt::ControlModifier, 0x09, 'C'},
        {Qt::Key_Insert, Qt::ShiftModifier, 0x05, 0x2D},
        {Qt::Key_F1, 0, 0x01, 0x70},
        {Qt::Key_Home, Qt::ControlModifier, 0x09, 0x24},
        {Qt::Key_5, Qt::KeypadModifier, 0x01, 0x65},
        {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 0x1D, 'A'},
        {Qt::Key_BracketLeft, Qt::ControlModifier, 0x09, 0x5B},
    };
    for (const Case& c : cases) {
        uint8_t flags = 0;
        uint16_t key = 0;
        ASSERT_TRUE(CKeyTranslator::Translate(c.qtKey, c.modifiers, flags, key)) << c.qtKey;
        EXPECT_EQ(flags, c.flags) << c.qtKey;
        EXPECT_EQ(key, c.key) << c.qtKey;
    }
    uint8_t flags = 0;
    uint16_t key = 0;
    // Pressing only a modifier key yields no translation.
    EXPECT_FALSE(CKeyTranslator::Translate(Qt::Key_Shift, Qt::ShiftModifier, flags, key));
}

TEST(KeyAssignment, EveryAssignableCombinationComesBackFromTheKeyThatTypesIt) {
    for (uint8_t flags : CKeyTable::AssignableModifiers()) {
        for (uint16_t key : CKeyTable::AssignableKeys(flags)) {
            int qtKey = 0;
            unsigned int mods = 0;
            ASSERT_TRUE(CKeyTranslator::ToQtKey(flags, key, qtKey, mods)) << CKeyTable::KeyName(flags, key);
            const std::vector<KeyRecord> found = CKeyTranslator::Candidates(qtKey, mods);
            ASSERT_FALSE(found.empty()) << CKeyTable::KeyName(flags, key);
            EXPECT_EQ(found.front().flags, flags) << CKeyTable::KeyName(flags, key);
            EXPECT_EQ(found.front().key, key) << CKeyTable::KeyName(flags, key);
        }
    }
}

TEST(KeyAssignment, KeyPressesFindTheBindingsATableFromWindowsHolds) {
    struct Case {
        const char* what;
        KeyRecord stored;
        int qtKey;
        unsigned int modifiers;
        unsigned int scanCode;
    };
    const unsigned int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Each case stores one binding and sends the event the keyboard delivers. CommandFor must
    // still find the binding when the Qt key differs from the stored code, as with @ arriving for
    // a stored 2 under Shift. A scan code of 0 means the event carries none.
    const Case cases[] = {
        {"Ctrl+Shift+2 typed on a US keyboard arrives as @", {0x0D, '2', ID_UNDO}, Qt::Key_At, ctrlShift, 11},
        {"Ctrl+Shift+7 arrives as & without a scan code",
         {0x0D, '7', ID_UNDO},
         Qt::Key_Ampersand,
         ctrlShift,
         0},
        {"Ctrl+< needs Shift on a US keyboard", {0x09, 0x3C, ID_UNDO}, Qt::Key_Less, ctrlShift, 0},
        {"the Windows code of [ on a US keyboard",
         {0x09, 0xDB, ID_UNDO},
         Qt::Key_BracketLeft,
         Qt::ControlModifier,
         0},
        {"the keypad's plus",
         {0x09, 0x6B, ID_UNDO},
         Qt::Key_Plus,
         Qt::ControlModifier | Qt::KeypadModifier,
         0},
        {"Print Screen", {0x01, 0x2C, ID_UNDO}, Qt::Key_Print, 0, 0},
    };
    for (const Case& c : cases) {
        CKeyTable table({c.stored});
        QKeyEvent event(QEvent::KeyPress, c.qtKey, Qt::KeyboardModifiers(c.modifiers), c.scanCode, 0, 0);
        EXPECT_EQ(CKeyTranslator::CommandFor(table, event), ID_UNDO) << c.what;
    }
    // The exact combination comes first: Ctrl+Shift+@ bound on its own wins over Ctrl+@.
    CKeyTable both({{0x09, 0x40, ID_UNDO}, {0x0D, 0x40, ID_REDO}});
    QKeyEvent at(QEvent::KeyPress, Qt::Key_At, Qt::KeyboardModifiers(ctrlShift));
    EXPECT_EQ(CKeyTranslator::CommandFor(both, at), ID_REDO);
    // With the digit key's scan code, Shift+2 is the 2 key first.
    CKeyTable digitAndAt({{0x0D, 0x40, ID_UNDO}, {0x0D, '2', ID_REDO}});
    QKeyEvent physical(QEvent::KeyPress, Qt::Key_At, Qt::KeyboardModifiers(ctrlShift), 11, 0, 0);
    EXPECT_EQ(CKeyTranslator::CommandFor(digitAndAt, physical), ID_REDO);
}

} // namespace
