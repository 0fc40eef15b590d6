/*
 * Shows a modal language chooser with two radio buttons. The constructor checks the button for the
 * given code, and SelectedLanguage reads the checked button back as 0 or 1 once OK has accepted
 * the dialog.
 */
#include "uikit/ClangDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ClangDlg::ClangDlg(int current, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Language");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QString::fromUtf8("Select language(言語選択)"), this);
    auto* groupLayout = new QVBoxLayout(group);
    japanese = new QRadioButton(QString::fromUtf8("Japanese(日本語)"), group);
    english = new QRadioButton(QString::fromUtf8("English(英語)"), group);
    groupLayout->addWidget(japanese);
    groupLayout->addWidget(english);
    layout->addWidget(group);
    layout->addWidget(new QLabel("You can change language in Option Dialog later", this));
    layout->addWidget(
        new QLabel(QString::fromUtf8("オプションダイアログで後から言語切り替えができます。"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    // OK is the only button, and it accepts the dialog; the answer is always read from the radio
    // buttons, never from the result code.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    (current == 1 ? english : japanese)->setChecked(true);
}

// Reads the buttons at call time, so any current value other than 1 given to the constructor, such
// as 2, reads back as 0.
int ClangDlg::SelectedLanguage() const {
    return english->isChecked() ? 1 : 0;
}
