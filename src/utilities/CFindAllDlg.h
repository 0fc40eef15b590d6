#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// Asks for the value find all looks for: an input type and the value typed in it.
class CFindAllDlg : public QDialog {
    Q_OBJECT
public:
    CFindAllDlg(int language, int charSet, QWidget* parent = nullptr);

    int InputType() const;
    void SetInputType(int inputType);
    QString Value() const;

    QComboBox* TypeBox() const { return types_; }
    QLineEdit* ValueEdit() const { return value_; }

private:
    QComboBox* types_ = nullptr;
    QLineEdit* value_ = nullptr;
};
