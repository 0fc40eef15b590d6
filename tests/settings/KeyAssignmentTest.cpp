/*
 * Tests how keys are paired with commands: which modifier-and-key combinations may be bound, how
 * Assign edits a table built from the default records, and how commands are grouped and labelled
 * for choosing. Each case copies a fresh table from DefaultTable so that edits never leak between
 * cases.
 */
#include "settings/CKeyGroups.h"
#include "settings/CKeyTable.h"
#include "settings/CommandIds.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(KeyAssignment, EveryCombinationIsOfferedOnceAndTheCountsPerModifierHold) {
    std::set<std::pair<int, int>> seen;
    std::vector<size_t> counts;
    for (uint8_t flags : CKeyTable::AssignableModifiers()) {
        const std::vector<uint16_t> keys = CKeyTable::AssignableKeys(flags);
        counts.push_back(keys.size());
        for (uint16_t key : keys) {
            EXPECT_TRUE(seen.insert({flags, key}).second) << CKeyTable::KeyName(flags, key);
        }
    }
    // Eight modifier sets are offered, and the counts add up as 22 + 26 + 6 × 70 = 468; the set
    // shows that no pair was offered twice.
    EXPECT_EQ(seen.size(), 468u);
    EXPECT_EQ(counts, (std::vector<size_t>{22, 26, 70, 70, 70, 70, 70, 70}));
    // Shift alone offers the editing keys but no letters; Ctrl offers the characters by their codes.
    EXPECT_EQ(CKeyTable::AssignableKeys(0x05)[12], 0x2D);
    EXPECT_EQ(CKeyTable::AssignableKeys(0x05).back(), 0x69);
    const std::vector<uint16_t> ctrl = CKeyTable::AssignableKeys(0x09);
    EXPECT_EQ(std::vector<uint16_t>(ctrl.begin() + 48, ctrl.begin() + 56),
              (std::vector<uint16_t>{0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x3C, 0x3E, 0x40}));
    // Flags 0x00 yield no keys at all.
    EXPECT_TRUE(CKeyTable::AssignableKeys(0x00).empty());
}

TEST(KeyAssignment, AssignKeepsEachCombinationInOneRecord) {
    struct Case {
        const char* what;
        uint8_t flags;
        uint16_t key;
        uint16_t command;
        bool changed;
        size_t size;
        uint16_t bound; // command found for the key afterwards
    };
    // As the KeyName cases show, 0x09 is Ctrl. Assign returns whether the table changed: rebinding
    // a taken key overwrites that record so the size stays 16, command 0 deletes the record, and a
    // free key is appended, giving 17.
    const Case cases[] = {
        {"Ctrl+O to Save replaces in place", 0x09, 'O', ID_FILE_SAVE, true, 16, ID_FILE_SAVE},
        {"the same command again changes nothing", 0x09, 'S', ID_FILE_SAVE, false, 16, ID_FILE_SAVE},
        {"Not specified removes the record", 0x09, 'J', 0, true, 15, 0},
        {"Not specified for a free key changes nothing", 0x09, 'Q', 0, false, 16, 0},
        {"a free key is appended", 0x09, 'E', ID_CURSOR_UP, true, 17, ID_CURSOR_UP},
    };
    for (const Case& c : cases) {
        CKeyTable table(CKeyTable::DefaultTable());
        EXPECT_EQ(table.Assign(c.flags, c.key, c.command), c.changed) << c.what;
        EXPECT_EQ(table.Records().size(), c.size) << c.what;
        EXPECT_EQ(table.CommandForKey(c.flags, c.key), c.bound) << c.what;
    }
    CKeyTable table(CKeyTable::DefaultTable());
    table.Assign(0x09, 'O', ID_FILE_SAVE);
    // Ctrl+O was Open's only key, so Open now lists none; Save lists Ctrl+O first because names
    // follow record order and the rebound record kept its place.
    EXPECT_EQ(table.KeyNamesOfCommand(ID_FILE_OPEN), "");
    EXPECT_EQ(table.KeyNamesOfCommand(ID_FILE_SAVE), "Ctrl+O,Ctrl+S");
    table.Assign(0x09, 'E', ID_CURSOR_UP);
    EXPECT_EQ(table.Records().back(), (KeyRecord{0x09, 'E', ID_CURSOR_UP}));
}

TEST(KeyAssignment, GroupsListEveryMenuCommandAndTheCursorCommands) {
    const std::vector<CKeyGroups::Group>& groups = CKeyGroups::All();
    ASSERT_EQ(groups.size(), 8u);
    std::vector<size_t> sizes;
    for (const CKeyGroups::Group& g : groups) {
        sizes.push_back(g.commands.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{14, 12, 26, 8, 18, 2, 2, 2}));
    // Group 0 opens with the "Not specified" entry, whose command 0 is what Assign treats as
    // removing a binding.
    EXPECT_EQ(groups[0].commands[0].command, 0);
    EXPECT_EQ(groups[0].commands[0].label, T_NOT_SPECIFIED);
    int group = -1;
    int index = -1;
    // Find reports the group and the index within it, so page down is the eighth entry of group 3.
    ASSERT_TRUE(CKeyGroups::Find(ID_CURSOR_PAGE_DOWN, group, index));
    EXPECT_EQ(group, 3);
    EXPECT_EQ(index, 7);
    // On failure, Find is expected to set group to 0 and index to -1 rather than keep the values
    // from the previous call.
    EXPECT_FALSE(CKeyGroups::Find(12345, group, index));
    EXPECT_EQ(group, 0);
    EXPECT_EQ(index, -1);
}

} // namespace

TEST(KeyAssignment, EachCommandIsLabelledByItsGroupEntryAndNothingElseIsLabelled) {
    const struct {
        int command;
        int label;
    } cases[] = {{ID_FILE_NEW, T_NEW},
                 {ID_APP_EXIT, T_EXIT},
                 {ID_REPLACE, T_REPLACE},
                 {ID_CURSOR_PAGE_DOWN, T_KEY_NEXT_PAGE},
                 {ID_APP_ABOUT, T_VERSION},
                 {ID_VIEW_DISASSEMBLY, T_DISASSEMBLY},
                 {ID_DISASM_COPY, T_DISASM_COPY},
                 {0, -1},
                 {ID_FILE_MRU_FIRST, -1},
                 {-5, -1},
                 {0x10000 + ID_FILE_NEW, -1}};
    // LabelOf returns -1 for 0, for commands outside the groups, and for values such as -5 or a
    // command offset by 0x10000.
    for (const auto& c : cases) {
        EXPECT_EQ(CKeyGroups::LabelOf(c.command), c.label) << c.command;
    }
    // Every listed command but "Not specified" has its own label.
    for (const CKeyGroups::Group& g : CKeyGroups::All()) {
        for (const CKeyGroups::Command& c : g.commands) {
            EXPECT_EQ(CKeyGroups::LabelOf(c.command), c.command == 0 ? -1 : c.label) << c.command;
        }
    }
}
