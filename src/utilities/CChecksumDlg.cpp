/*
 * Lays out the checksum dialog as a grid: the scope label across the top, then one line per row
 * with a name label, a read-only fixed-font field and a copy button, and Close across the bottom.
 * The fields are kept in fields_ in row order.
 */
#include "utilities/CChecksumDlg.h"

#include "utilities/ToolText.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CChecksumDlg::CChecksumDlg(const QString& scope, const std::vector<Row>& rows, int language, QWidget* parent)
    : QDialog(parent) {
    setObjectName("checksumDialog");
    setWindowTitle(ToolText(T_CHECKSUMS_TITLE, language));
    auto* layout = new QGridLayout(this);
    auto* scopeLabel = new QLabel(scope, this);
    scopeLabel->setObjectName("checksumScope");
    // The scope label spans all three columns.
    layout->addWidget(scopeLabel, 0, 0, 1, 3);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    int line = 1;
    for (const Row& row : rows) {
        auto* field = new QLineEdit(row.value, this);
        field->setObjectName("checksum_" + row.name);
        field->setReadOnly(true);
        field->setFont(fixed);
        // Wide enough for the value plus two characters, measured as zeros in the fixed font: a
        // 64-digit value gets room for 66.
        field->setMinimumWidth(
            QFontMetrics(fixed).horizontalAdvance(QString(row.value.size() + 2, QLatin1Char('0'))));
        auto* copy = new QPushButton(ToolText(T_CHECKSUMS_COPY, language), this);
        copy->setObjectName("copy_" + row.name);
        // A focused copy button does not become the default button, so Return does not fire it.
        copy->setAutoDefault(false);
        // Selects the field's text so the user sees what was copied, then puts that text on the
        // clipboard.
        connect(copy, &QPushButton::clicked, this, [field]() {
            field->selectAll();
            QApplication::clipboard()->setText(field->text());
        });
        layout->addWidget(new QLabel(row.name, this), line, 0);
        layout->addWidget(field, line, 1);
        layout->addWidget(copy, line, 2);
        fields_.push_back(field);
        ++line;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(ToolText(T_DLG_CLOSE, language));
    layout->addWidget(buttons, line, 0, 1, 3);
    // Close emits rejected, which closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
