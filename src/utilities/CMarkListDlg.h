#pragma once

#include <QDialog>
#include <cstdint>

class CDataStore;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The mark list: every mark's offset and name. Return, a double click or Jump closes it with the chosen mark
// as the jump target; F2 or Rename edits the name in place; Delete or the Delete button removes the mark.
class CMarkListDlg : public QDialog {
    Q_OBJECT
public:
    CMarkListDlg(CDataStore& data, QWidget* parent = nullptr);

    // The mark chosen to jump to, after the dialog was accepted.
    uint64_t Target() const { return target; }
    QTreeWidget* List() const { return list; }
    // Lists the marks again, keeping the current row where it can.
    void Fill();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Jump();
    void Rename();
    void Remove();
    void OnNameEdited(QTreeWidgetItem* item, int column);
    bool CurrentOffset(uint64_t& offset) const;

    CDataStore& data;
    QTreeWidget* list = nullptr;
    QPushButton* jumpButton = nullptr;
    QPushButton* renameButton = nullptr;
    QPushButton* removeButton = nullptr;
    uint64_t target = 0;
    bool filling = false;
};
