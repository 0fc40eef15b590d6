/*
 * Builds the main window's menu bar: seven top menus of command items, five titled submenus and a
 * recent-files list at the end of File. Every item is created with empty text and its command id
 * in its data, and triggering an item emits Command with that id. Build must run once before the
 * other calls, because Relabel, SetRecentFiles, TopMenu and SubMenu index the vectors it fills.
 * Relabel then sets every title and item text in one language, and Action looks items up by id for
 * callers that set checks and enabled states.
 */
#include "view/CMenuBuilder.h"

#include "settings/CKeyGroups.h"
#include "settings/CKeyTable.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <initializer_list>

namespace {

// Marks a separator in the item lists; AddItem returns null for it, so callers test the result
// before using it.
const int kSeparator = 0;
const int kMaxKeyNames = 10;
// Titles of the top menus in the order Build adds them; Relabel indexes this array by menu
// position, so it needs one entry for each of the seven menus.
const TextId kTopLabels[] = {T_MENU_FILE,   T_MENU_EDIT,  T_MENU_JUMP, T_MENU_VIEW,
                             T_MENU_OPTION, T_MENU_MACRO, T_MENU_HELP};
// Titles in the order of subMenus: offset jump, then the three View radio submenus (byte order,
// address, character set), then Copy As, which Build pushes last even though it creates it first.
const TextId kSubLabels[] = {T_OFFSET_JUMP, T_BYTE_ORDER, T_ADDRESS_MENU, T_CHARACTER_SET, T_COPY_AS};

} // namespace

CMenuBuilder::CMenuBuilder(QMenuBar* bar, QObject* parent) : QObject(parent), bar(bar) {}

QAction* CMenuBuilder::AddItem(QMenu* menu, int command) {
    if (command == kSeparator) {
        menu->addSeparator();
        return nullptr;
    }
    QAction* action = menu->addAction(QString());
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { emit Command(command); });
    // A command added twice keeps only its last action here, so Relabel and Action would reach
    // only that one.
    actions[command] = action;
    return action;
}

void CMenuBuilder::Build() {
    // The fixed indexes used below (0 File through 6 Help) depend on this order and on kTopLabels.
    for (int i = 0; i < 7; ++i) {
        topMenus.push_back(bar->addMenu(QString()));
    }
    for (int c : std::initializer_list<int>{
             ID_FILE_NEW, ID_FILE_OPEN, ID_OPEN_PROCESS, ID_RUN_PROGRAM, ID_FILE_SAVE, ID_FILE_SAVE_AS,
             ID_FILE_RELOAD, kSeparator, ID_RELOAD_SYMBOL, ID_LOAD_SYMBOL, kSeparator, ID_FILE_PRINT,
             ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, kSeparator, ID_APP_EXIT}) {
        AddItem(topMenus[0], c);
    }
    for (int c : std::initializer_list<int>{ID_WRITE, kSeparator, ID_CUT, ID_COPY}) {
        AddItem(topMenus[1], c);
    }
    // Listed with the other submenus after them, so that their positions stay as they were.
    QMenu* copyAs = topMenus[1]->addMenu(QString());
    for (int c :
         std::initializer_list<int>{ID_COPY_AS_C, ID_COPY_AS_PYTHON, ID_COPY_AS_HEX, ID_COPY_AS_BASE64}) {
        AddItem(copyAs, c);
    }
    for (int c : std::initializer_list<int>{ID_PASTE, kSeparator, ID_UNDO, ID_REDO, kSeparator, ID_SELECT_ALL,
                                            kSeparator, ID_CHECKSUMS}) {
        AddItem(topMenus[1], c);
    }
    QMenu* jump = topMenus[2];
    for (int c : std::initializer_list<int>{ID_JUMP_TO,
                                            ID_JUMP_TOP,
                                            ID_JUMP_END,
                                            kSeparator,
                                            ID_MARK_TOGGLE,
                                            ID_MARK_NEXT,
                                            ID_MARK_PREV,
                                            ID_MARK_REMOVE_ALL,
                                            ID_MARK_LIST,
                                            kSeparator,
                                            ID_SEARCH,
                                            ID_SEARCH_BACKWARD,
                                            ID_SEARCH_FORWARD,
                                            ID_REPLACE,
                                            ID_FIND_ALL,
                                            kSeparator,
                                            ID_SYMBOL_SEARCH,
                                            ID_SYMBOL_SEARCH_BACKWARD,
                                            ID_SYMBOL_SEARCH_FORWARD,
                                            kSeparator}) {
        AddItem(jump, c);
    }
    QMenu* offset = jump->addMenu(QString());
    subMenus.push_back(offset);
    for (int c : std::initializer_list<int>{ID_OFFSET_1BYTE_ABS, ID_OFFSET_2BYTE_ABS, ID_OFFSET_4BYTE_ABS,
                                            ID_OFFSET_1BYTE_REL, ID_OFFSET_2BYTE_REL, ID_OFFSET_4BYTE_REL}) {
        AddItem(offset, c);
    }
    for (int c : std::initializer_list<int>{kSeparator, ID_COMPARE, ID_COMPARE_FILE, ID_COMPARE_RESET,
                                            ID_COMPARE_NEXT}) {
        AddItem(jump, c);
    }
    QMenu* view = topMenus[3];
    const int radioPairs[3][2] = {{ID_LITTLE_ENDIAN, ID_BIG_ENDIAN},
                                  {ID_ADDRESS_HEX, ID_ADDRESS_DEC},
                                  {ID_CHARSET_SJIS, ID_CHARSET_UNICODE}};
    for (const auto& pair : radioPairs) {
        QMenu* sub = view->addMenu(QString());
        subMenus.push_back(sub);
        // The group is owned by the submenu and is exclusive by default in Qt, so checking one
        // item of the pair unchecks the other.
        auto* group = new QActionGroup(sub);
        for (int c : pair) {
            QAction* a = AddItem(sub, c);
            a->setCheckable(true);
            group->addAction(a);
        }
    }
    for (int c :
         std::initializer_list<int>{kSeparator, ID_VIEW_TOOLBAR, ID_VIEW_NUMERICBAR, ID_VIEW_STATUSBAR}) {
        // The null test skips the leading separator; the three bar items start out checked.
        if (QAction* a = AddItem(view, c)) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    AddItem(view, ID_VIEW_INSPECTOR)->setCheckable(true);
    if (QAction* a = AddItem(view, ID_VIEW_FIND_RESULTS)) {
        a->setCheckable(true);
    }
    // The overview strip and the byte statistics.
    if (QAction* a = AddItem(view, ID_VIEW_OVERVIEW)) {
        a->setCheckable(true);
    }
    AddItem(view, ID_VIEW_STATISTICS);
    // The disassembly dock.
    if (QAction* a = AddItem(view, ID_VIEW_DISASSEMBLY)) {
        a->setCheckable(true);
    }
    // The mappings of a process.
    if (QAction* a = AddItem(view, ID_VIEW_REGIONS)) {
        a->setCheckable(true);
    }
    for (int c : std::initializer_list<int>{kSeparator, ID_VIEW_2_WINDOW, ID_VIEW_CHANGE_WINDOW}) {
        AddItem(view, c);
    }
    AddItem(topMenus[4], ID_OPTION);
    AddItem(topMenus[4], ID_FAST_INPUT)->setCheckable(true);
    AddItem(topMenus[5], ID_EXECUTE_MACRO);
    AddItem(topMenus[5], ID_MACRO_HELP);
    AddItem(topMenus[6], ID_HELP);
    AddItem(topMenus[6], ID_APP_ABOUT);
    // Pushed last so that its position (4) matches T_COPY_AS in kSubLabels; pushing it when it is
    // created would shift every other submenu's title by one.
    subMenus.push_back(copyAs);
}

QString CMenuBuilder::ItemText(int command, int language, const CKeyTable& keys) {
    int label = CKeyGroups::LabelOf(command);
    // Commands without a label get empty text.
    if (label < 0) {
        return QString();
    }
    QString text = QString::fromStdString(CTextTable::Text(static_cast<TextId>(label), language));
    std::string names = keys.KeyNamesOfCommand(static_cast<uint16_t>(command), kMaxKeyNames);
    // Key names, when there are any, follow a tab, which Qt shows as the item's shortcut column.
    if (!names.empty()) {
        text += "\t" + QString::fromStdString(names);
    }
    return text;
}

void CMenuBuilder::Relabel(int language, const CKeyTable& keys) {
    for (size_t i = 0; i < topMenus.size(); ++i) {
        topMenus[i]->setTitle(QString::fromStdString(CTextTable::Text(kTopLabels[i], language)));
    }
    for (size_t i = 0; i < subMenus.size(); ++i) {
        subMenus[i]->setTitle(QString::fromStdString(CTextTable::Text(kSubLabels[i], language)));
    }
    // Only the fixed items are relabelled; recent-file items keep their path text.
    for (auto& [command, action] : actions) {
        action->setText(ItemText(command, language, keys));
    }
    bar->update();
}

void CMenuBuilder::SetRecentFiles(const std::vector<std::string>& paths) {
    QMenu* file = topMenus[0];
    // The old recent items are removed and deleted on every call, so the list is always rebuilt
    // from paths. The separator is made once and stays in place even when the list later becomes
    // empty.
    for (QAction* a : recentActions) {
        file->removeAction(a);
        delete a;
    }
    recentActions.clear();
    if (paths.empty()) {
        return;
    }
    if (!recentSeparator) {
        recentSeparator = file->addSeparator();
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        // Ids run on from ID_FILE_MRU_FIRST. For example, the third path (i = 2) gets
        // ID_FILE_MRU_FIRST + 2 and the text "&3 path", where "&" makes the digit its access key.
        const int command = ID_FILE_MRU_FIRST + static_cast<int>(i);
        QString text = QString::asprintf("&%d %s", static_cast<int>(i + 1), paths[i].c_str());
        QAction* a = file->addAction(text);
        a->setData(command);
        connect(a, &QAction::triggered, this, [this, command] { emit Command(command); });
        recentActions.push_back(a);
    }
}

QAction* CMenuBuilder::Action(int command) const {
    auto it = actions.find(command);
    if (it != actions.end()) {
        return it->second;
    }
    // Recent items are not kept in actions, so their id is mapped back to a vector index. For
    // example, ID_FILE_MRU_FIRST + 1 gives the second recent item; an id that fits neither gives
    // null.
    int index = command - ID_FILE_MRU_FIRST;
    if (index >= 0 && index < static_cast<int>(recentActions.size())) {
        return recentActions[index];
    }
    return nullptr;
}

QMenu* CMenuBuilder::TopMenu(int position) const {
    // A position outside the built menus gives null rather than an out-of-range access; SubMenu
    // below follows the same rule.
    return position >= 0 && position < static_cast<int>(topMenus.size()) ? topMenus[position] : nullptr;
}

QMenu* CMenuBuilder::SubMenu(int position) const {
    return position >= 0 && position < static_cast<int>(subMenus.size()) ? subMenus[position] : nullptr;
}
