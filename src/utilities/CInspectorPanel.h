#pragma once

#include "data/CInspectorRows.h"

#include <QDockWidget>
#include <functional>
#include <string>
#include <vector>

class QTableWidget;
class QToolButton;

// The dock of the data inspector: one row per type (its name and its value at the cursor) and a button that
// turns the byte order. Values are edited in place; a finished edit is handed to the edit handler.
class CInspectorPanel : public QDockWidget {
    Q_OBJECT
public:
    using EditHandler = std::function<void(CInspectorRows::Kind kind, const QString& text)>;

    explicit CInspectorPanel(QWidget* parent = nullptr);

    void SetEditHandler(EditHandler handler) { onEdit = std::move(handler); }
    // Called when a value of data that cannot be written is about to be typed into.
    void SetRefusedHandler(std::function<void()> handler) { onRefused = std::move(handler); }
    // Shows the rows; a row being edited keeps its editor.
    void ShowRows(const std::vector<CInspectorRows::Row>& rows, bool editable);
    // The byte-order button: its text names the order shown; checked when it differs from the view's.
    void ShowByteOrder(bool littleEndian, bool otherThanView);
    void ApplyLanguage();

    QTableWidget* Table() const { return table; }
    QToolButton* ByteOrderButton() const { return orderButton; }
    // The value shown in a row.
    QString ValueOf(CInspectorRows::Kind kind) const;

signals:
    void ByteOrderToggled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnItemChanged(int row, int column);
    // Row names in the language, and columns wide enough for the longest value of each row.
    void SizeColumns();

    QTableWidget* table = nullptr;
    QToolButton* orderButton = nullptr;
    EditHandler onEdit;
    std::function<void()> onRefused;
    bool filling = false;
    bool littleShown = true;
};
