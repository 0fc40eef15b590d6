#pragma once

#include "platform/ProcessList.h"

#include <QDialog>
#include <vector>

class QLineEdit;
class QTableWidget;

// Lists the running processes (PID, name, user, command line) and lets the user pick one; the list narrows
// as the filter is typed. Return or a double click opens the selected process.
class COpenProcessDlg : public QDialog {
    Q_OBJECT
public:
    COpenProcessDlg(std::vector<ProcessEntry> entries, int language, QWidget* parent = nullptr);

    // The chosen process after Accepted; 0 when none is selected.
    int SelectedPid() const;
    QLineEdit* Filter() const { return filter_; }
    QTableWidget* Table() const { return table_; }

private:
    void ApplyFilter();

    std::vector<ProcessEntry> entries_;
    QLineEdit* filter_ = nullptr;
    QTableWidget* table_ = nullptr;
};
