#include "FrameFixture.h"

#include "settings/CTextTable.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <map>

// The window in both languages: no two items of a menu (submenus included) share an access key, so Alt and a
// letter always reach one item; Qt's own texts (standard buttons) follow the language.
namespace {

// The access key of a label: the character after a single "&", upper-case; none without one.
QChar AccessKey(const QString& text) {
    const QString label = text.section(QLatin1Char('\t'), 0, 0);
    for (int i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != QLatin1Char('&')) {
            continue;
        }
        if (label[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return label[i + 1].toUpper();
    }
    return QChar();
}

// The labels sharing an access key in the menu and, recursively, its submenus.
void CollectClashes(const QString& where, const QList<QAction*>& actions, QStringList& clashes) {
    std::map<QChar, QString> taken;
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            continue;
        }
        const QChar key = AccessKey(action->text());
        if (!key.isNull()) {
            auto [it, fresh] = taken.emplace(key, action->text());
            if (!fresh) {
                clashes << where + ": \"" + it->second + "\" and \"" + action->text() + "\" share " + key;
            }
        }
        if (QMenu* sub = action->menu()) {
            CollectClashes(where + " > " + action->text(), sub->actions(), clashes);
        }
    }
}

class InterfaceLanguageTest : public FrameFixture {
protected:
    void TearDown() override {
        CTextTable::SetLanguage(1);
        FrameFixture::TearDown();
    }
};

TEST_F(InterfaceLanguageTest, EveryMenuHasUniqueAccessKeysInBothLanguages) {
    for (int language : {0, 1}) {
        CTextTable::SetLanguage(language);
        frame->ApplyLanguage();
        QStringList clashes;
        CollectClashes(language ? "en" : "ja", frame->menuBar()->actions(), clashes);
        EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
        // The walk saw the menus: the Jump/Search menu has items with access keys.
        ASSERT_GE(frame->menuBar()->actions().size(), 7);
        const QMenu* jump = frame->menuBar()->actions()[2]->menu();
        ASSERT_NE(jump, nullptr);
        int keyed = 0;
        for (QAction* action : jump->actions()) {
            keyed += AccessKey(action->text()).isNull() ? 0 : 1;
        }
        EXPECT_GE(keyed, 5);
    }
}

TEST_F(InterfaceLanguageTest, QtsOwnTextsFollowTheLanguage) {
    CTextTable::SetLanguage(0);
    frame->ApplyLanguage();
    QDialogButtonBox japanese(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(japanese.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("キャンセル"));
    EXPECT_EQ(japanese.button(QDialogButtonBox::Close)->text(), QString::fromUtf8("閉じる"));
    CTextTable::SetLanguage(1);
    frame->ApplyLanguage();
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}

} // namespace
