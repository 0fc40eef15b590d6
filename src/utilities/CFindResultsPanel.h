#pragma once

#include <QDockWidget>
#include <cstdint>
#include <functional>
#include <vector>

class CDataStore;
class CFindResultsModel;
class QTableView;

// The results of find all, docked under the data: one row per hit with its offset and the bytes around it,
// the count in the title. Return or a double click on a row jumps to the hit.
class CFindResultsPanel : public QDockWidget {
    Q_OBJECT
public:
    using JumpHandler = std::function<void(uint64_t offset)>;

    using AddressWriter = std::function<QString(uint64_t offset)>;

    CFindResultsPanel(const CDataStore& store, JumpHandler jump, AddressWriter address,
                      QWidget* parent = nullptr);

    // Shows the hits; the title tells their count in the language.
    void ShowResults(std::vector<uint64_t> offsets, uint64_t patternLength, int language);
    // The hits after a change of the data: the row that was current stays current where it can.
    void UpdateResults(std::vector<uint64_t> offsets, int language);
    void ApplyLanguage(int language);
    // No hits listed, the panel left shown or hidden as it is.
    void Clear(int language);

    QTableView* Table() const { return table_; }
    CFindResultsModel* Model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void JumpToRow(int row);

    JumpHandler jump_;
    CFindResultsModel* model_ = nullptr;
    QTableView* table_ = nullptr;
};
