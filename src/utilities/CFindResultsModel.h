#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <vector>

class CDataStore;

// The hits of find all as a table: the offset, and the bytes around the hit read from the data when a row
// is shown (so a million rows cost a million offsets, not a million strings).
class CFindResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kOffsetColumn, kBytesColumn, kColumnCount };
    // Bytes shown before and after a hit.
    static constexpr uint64_t kContext = 4;

    // How an offset is written: asked each time a row is shown, so the list follows the address radix.
    using AddressWriter = std::function<QString(uint64_t offset)>;

    CFindResultsModel(const CDataStore& store, AddressWriter address, QObject* parent = nullptr);

    void SetResults(std::vector<uint64_t> offsets, uint64_t patternLength);
    void SetHeaders(const QString& offset, const QString& bytes);
    const std::vector<uint64_t>& Offsets() const { return offsets_; }
    uint64_t PatternLength() const { return patternLength_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "41 42 [43 44] 45": the hit's bytes in brackets, with the context that exists around it.
    QString BytesAround(uint64_t offset) const;

private:
    const CDataStore& store_;
    AddressWriter address_;
    std::vector<uint64_t> offsets_;
    uint64_t patternLength_ = 0;
    QString headers_[kColumnCount];
};
