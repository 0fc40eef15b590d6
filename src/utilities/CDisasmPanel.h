#pragma once

#include <QDockWidget>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;

// The dock of the disassembly: the architecture, the x86 syntax and the base address at the top, then one row
// per instruction (address, bytes, mnemonic and operands). Return or a double click on a row activates it.
class CDisasmPanel : public QDockWidget {
    Q_OBJECT
public:
    struct Row {
        uint64_t offset = 0;
        uint64_t length = 0;
        QString address;
        QString bytes;
        QString text;
        bool isData = false;
    };

    explicit CDisasmPanel(QWidget* parent = nullptr);

    void ShowRows(const std::vector<Row>& rows, int highlighted);
    // The choices at the top, without reporting them as changed.
    void ShowChoice(const std::string& architecture, int syntax, uint64_t base);
    void ShowTitle(const QString& title);
    void ApplyLanguage();
    // The rows that fit the list's height.
    int VisibleRows() const;

    QTableWidget* Table() const { return table; }
    QComboBox* ArchitectureBox() const { return archBox; }
    QComboBox* SyntaxBox() const { return syntaxBox; }
    QLineEdit* BaseEdit() const { return baseEdit; }
    const std::vector<Row>& Rows() const { return rows; }
    int Highlighted() const { return highlighted; }
    // The lines of the selected rows as text ("0xADDRESS<TAB>BYTES<TAB>INSTRUCTION", one per line).
    QString SelectedText() const;

signals:
    void ArchitectureChosen(const QString& name);
    void SyntaxChosen(int syntax);
    void BaseEdited(const QString& text);
    void RowActivated(int row);
    // Ctrl+C (the platform's Copy keys) in the list.
    void CopyRequested();
    void SizeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* table = nullptr;
    QComboBox* archBox = nullptr;
    QComboBox* syntaxBox = nullptr;
    QLineEdit* baseEdit = nullptr;
    std::vector<Row> rows;
    int highlighted = -1;
    bool filling = false;
};
