#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;

// Shows the checksums of the data or the selection, one row per algorithm: its name, the value in a
// read-only field that can be selected, and a button that copies the value to the clipboard.
class CChecksumDlg : public QDialog {
    Q_OBJECT
public:
    struct Row {
        QString name;
        QString value;
    };

    CChecksumDlg(const QString& scope, const std::vector<Row>& rows, int language, QWidget* parent = nullptr);

    // The value fields, in the order of the rows.
    const std::vector<QLineEdit*>& Fields() const { return fields_; }

private:
    std::vector<QLineEdit*> fields_;
};
