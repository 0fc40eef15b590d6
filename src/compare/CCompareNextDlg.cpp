/*
 * A small dialog shown during a comparison with three buttons: Next, Non-stop and Cancel. Next and
 * Non-stop store their code in result through Finish and then accept. Cancel only rejects, so
 * result is set only after an accepted exec.
 */
#include "compare/CCompareNextDlg.h"

#include "uikit/CDialogTexts.h"

#include <QHBoxLayout>
#include <QPushButton>

CCompareNextDlg::CCompareNextDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(CDialogTexts::Label(T_DLG_COMPARING_ANOTHER, "他のKIVRANと比較中"));
    auto* layout = new QHBoxLayout(this);
    auto* next = new QPushButton(CDialogTexts::Label(T_DLG_NEXT, "次へ"), this);
    next->setObjectName("next");
    auto* nonStop = new QPushButton(CDialogTexts::Label(T_DLG_NON_STOP, "最後まで一気"), this);
    nonStop->setObjectName("nonStop");
    auto* cancel = new QPushButton(CDialogTexts::Label(T_CANCEL, "キャンセル"), this);
    cancel->setObjectName("cancel");
    // Return presses the focused button, Next when none has been chosen with Tab.
    for (QPushButton* button : {next, nonStop, cancel}) {
        layout->addWidget(button);
    }
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this] { Finish(kNext); });
    connect(nonStop, &QPushButton::clicked, this, [this] { Finish(kNonStop); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    next->setFocus();
}

// The code is stored before accept(), so it is already set when exec returns.
void CCompareNextDlg::Finish(int code) {
    result = code;
    accept();
}
