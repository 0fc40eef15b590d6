/*
 * Builds the key-assignment page. Alt, Ctrl and Shift check boxes choose a modifier set, and the
 * left list shows the keys that can take it. The right side shows command groups, their commands
 * and the keys already bound to the chosen command. Choosing a key looks up its binding in a
 * private CKeyTable copy and selects the matching group and command; choosing a command then binds
 * it to the selected key and marks the table changed. The updating flag silences the selection
 * handlers while the code itself refills or reselects lists, so a change made by the code is not
 * taken as the user's choice.
 */
#include "options/COptionPage4.h"

#include "settings/CKeyGroups.h"
#include "settings/CTextTable.h"
#include "uikit/CDialogTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// At most this many key names are shown for one command in the read-only field.
const int kMaxShownKeys = 10;

QString Text(TextId id) {
    return QString::fromStdString(CTextTable::Text(id));
}
} // namespace

COptionPage4::COptionPage4(QWidget* parent) : COptionPage(parent) {
    auto* layout = new QHBoxLayout(this);

    auto* keySide = new QVBoxLayout;
    alt = new QCheckBox("Alt(&A)", this);
    alt->setObjectName("alt");
    ctrl = new QCheckBox("Ctrl(&C)", this);
    ctrl->setObjectName("ctrl");
    shift = new QCheckBox("Shift(&S)", this);
    shift->setObjectName("shift");
    auto* modifiers = new QHBoxLayout;
    for (QCheckBox* box : {alt, ctrl, shift}) {
        modifiers->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { FillKeys(); });
    }
    keySide->addLayout(modifiers);
    keyList = new QListWidget(this);
    keyList->setObjectName("keyList");
    keyList->setSelectionMode(QAbstractItemView::SingleSelection);
    keySide->addWidget(keyList, 1);
    layout->addLayout(keySide, 1);

    auto* commandSide = new QVBoxLayout;
    groupList = new QComboBox(this);
    groupList->setObjectName("groupList");
    // Combo index i stands for CKeyGroups::All()[i], an order FillCommands relies on.
    for (const CKeyGroups::Group& g : CKeyGroups::All()) {
        groupList->addItem(Text(g.name));
    }
    commandSide->addWidget(groupList);
    commandList = new QListWidget(this);
    commandList->setObjectName("commandList");
    commandList->setSelectionMode(QAbstractItemView::SingleSelection);
    commandSide->addWidget(commandList, 1);
    auto* current = new QGroupBox(CDialogTexts::Label(T_DLG_CURRENT_KEYCODE, "現在のキー"), this);
    auto* currentRow = new QHBoxLayout(current);
    currentKeys = new QLineEdit(current);
    currentKeys->setObjectName("currentKeys");
    currentKeys->setReadOnly(true);
    currentRow->addWidget(currentKeys);
    commandSide->addWidget(current);
    layout->addLayout(commandSide, 1);

    connect(keyList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!updating) {
            KeySelected();
        }
    });
    connect(groupList, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int group) {
        if (!updating) {
            GroupSelected(group);
        }
    });
    connect(commandList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!updating) {
            CommandSelected();
        }
    });
}

void COptionPage4::Load(const COptionValues& v) {
    // Edits go to this copy; Store hands it back only if a command was assigned.
    table = CKeyTable(v.keyTable);
    changed = false;
    updating = true;
    for (QCheckBox* box : {alt, ctrl, shift}) {
        box->setChecked(false);
    }
    // Index -1 leaves no group chosen, so the command list stays empty until a key is selected.
    groupList->setCurrentIndex(-1);
    commandList->clear();
    currentKeys->clear();
    updating = false;
    FillKeys();
}

// Never fails, so the sheet never stops on this page.
bool COptionPage4::Store(COptionValues& v, QWidget*&, QString&) {
    if (changed) {
        v.keyTable = table.Records();
        v.keyTableChanged = true;
    }
    return true;
}

uint8_t COptionPage4::Flags() const {
    // kVirtKey is always set and each checked box adds its bit; Ctrl+Shift, for example, gives
    // kVirtKey|kControl|kShift.
    uint8_t flags = KeyRecord::kVirtKey;
    if (ctrl->isChecked()) {
        flags |= KeyRecord::kControl;
    }
    if (alt->isChecked()) {
        flags |= KeyRecord::kAlt;
    }
    if (shift->isChecked()) {
        flags |= KeyRecord::kShift;
    }
    return flags;
}

void COptionPage4::FillKeys() {
    updating = true;
    keyList->clear();
    // keys keeps the order of the list rows, which SelectedKey uses to map a row back to a key
    // code.
    keys = CKeyTable::AssignableKeys(Flags());
    for (uint16_t key : keys) {
        keyList->addItem(QString::fromStdString(CKeyTable::BaseKeyName(key)));
    }
    updating = false;
}

void COptionPage4::FillCommands(int group) {
    // The caller's flag is restored rather than cleared, because KeySelected calls this while it
    // is still reselecting.
    const bool wasUpdating = updating;
    updating = true;
    commandList->clear();
    const std::vector<CKeyGroups::Group>& groups = CKeyGroups::All();
    if (group >= 0 && group < static_cast<int>(groups.size())) {
        for (const CKeyGroups::Command& c : groups[static_cast<size_t>(group)].commands) {
            auto* item = new QListWidgetItem(Text(c.label), commandList);
            // The command code rides on the item, so SelectedCommand does not depend on the
            // group's order.
            item->setData(Qt::UserRole, static_cast<int>(c.command));
        }
    }
    updating = wasUpdating;
}

bool COptionPage4::SelectedKey(uint16_t& key) const {
    const QList<QListWidgetItem*> selected = keyList->selectedItems();
    if (selected.isEmpty()) {
        return false;
    }
    const int row = keyList->row(selected.front());
    // Guards against a row with no matching entry in keys.
    if (row < 0 || row >= static_cast<int>(keys.size())) {
        return false;
    }
    key = keys[static_cast<size_t>(row)];
    return true;
}

bool COptionPage4::SelectedCommand(uint16_t& command) const {
    const QList<QListWidgetItem*> selected = commandList->selectedItems();
    if (selected.isEmpty()) {
        return false;
    }
    command = static_cast<uint16_t>(selected.front()->data(Qt::UserRole).toInt());
    return true;
}

void COptionPage4::KeySelected() {
    uint16_t key = 0;
    if (!SelectedKey(key)) {
        return;
    }
    updating = true;
    const int index = table.FindByKey(Flags(), key);
    // With no binding, group 0 and row 0 are shown and the key field is cleared.
    int group = 0;
    int row = 0; // "Not specified"
    if (index >= 0) {
        const uint16_t command = table.Records()[static_cast<size_t>(index)].command;
        // A command in no group (a hand-edited table) shows the first group with nothing chosen.
        CKeyGroups::Find(command, group, row);
        ShowKeysOf(command);
    } else {
        currentKeys->clear();
    }
    groupList->setCurrentIndex(group);
    FillCommands(group);
    // A row that Find left outside the list clears the selection instead of choosing a command.
    if (row >= 0 && row < commandList->count()) {
        commandList->setCurrentRow(row);
    } else {
        commandList->clearSelection();
    }
    updating = false;
}

void COptionPage4::GroupSelected(int group) {
    FillCommands(group);
}

void COptionPage4::CommandSelected() {
    uint16_t command = 0;
    if (!SelectedCommand(command)) {
        return;
    }
    uint16_t key = 0;
    // Without a selected key nothing is assigned, but the command's existing keys are still shown.
    if (SelectedKey(key)) {
        table.Assign(Flags(), key, command);
        changed = true;
    }
    ShowKeysOf(command);
}

void COptionPage4::ShowKeysOf(uint16_t command) {
    // Command 0 shows nothing.
    currentKeys->setText(
        command == 0 ? QString() : QString::fromStdString(table.KeyNamesOfCommand(command, kMaxShownKeys)));
}
