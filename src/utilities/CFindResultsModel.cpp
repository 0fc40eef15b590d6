/*
 * Presents the find all offsets as a two-column Qt table model. The first column is the address,
 * written by the address writer on each display request; the second is the bytes around the hit,
 * read from the store each time. SetResults resets the whole model, so views lose their current
 * row and the panel selects one again.
 */
#include "utilities/CFindResultsModel.h"

#include "data/CDataStore.h"

#include <algorithm>

CFindResultsModel::CFindResultsModel(const CDataStore& store, AddressWriter address, QObject* parent)
    : QAbstractTableModel(parent), store_(store), address_(std::move(address)) {}

// A full reset rather than row inserts: attached views drop their current index and selection.
void CFindResultsModel::SetResults(std::vector<uint64_t> offsets, uint64_t patternLength) {
    beginResetModel();
    offsets_ = std::move(offsets);
    patternLength_ = patternLength;
    endResetModel();
}

void CFindResultsModel::SetHeaders(const QString& offset, const QString& bytes) {
    headers_[kOffsetColumn] = offset;
    headers_[kBytesColumn] = bytes;
    // Both headings change together, so one signal covers every section from 0 to kColumnCount -
    // 1.
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int CFindResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(offsets_.size());
}

int CFindResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CFindResultsModel::data(const QModelIndex& index, int role) const {
    // Only the display role carries text, and the row check rejects an index left over from before
    // a reset.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return QVariant();
    }
    const uint64_t offset = offsets_[static_cast<size_t>(index.row())];
    if (index.column() == kOffsetColumn) {
        return address_(offset);
    }
    return BytesAround(offset);
}

QVariant CFindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < kColumnCount) {
        return headers_[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString CFindResultsModel::BytesAround(uint64_t offset) const {
    // Context before the hit is clipped at 0: for offset 2, from is 0 and only two bytes come
    // before the hit.
    const uint64_t from = offset > kContext ? offset - kContext : 0;
    const uint64_t length = (offset - from) + patternLength_ + kContext;
    // The read is capped at 24 bytes (2 * 4 + 16). For offset 100 and a 3-byte hit, from is 96 and
    // length is 11, so everything is read; a hit longer than 20 bytes is cut before its end, and
    // the store may return fewer bytes near the end of the data.
    unsigned char bytes[2 * kContext + 16];
    const uint64_t got = store_.ReadData(from, bytes, std::min<uint64_t>(length, sizeof bytes));
    QString text;
    for (uint64_t i = 0; i < got; ++i) {
        const uint64_t at = from + i;
        // For example, with offset 100, a 2-byte pattern and from 96, bytes 96 to 99 are plain,
        // "[" opens before byte 100, "]" closes after byte 101, and bytes 102 to 105 follow.
        if (at == offset) {
            text += text.isEmpty() ? QStringLiteral("[") : QStringLiteral(" [");
        } else if (!text.isEmpty()) {
            text += QLatin1Char(' ');
        }
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
        if (at + 1 == offset + patternLength_) {
            text += QLatin1Char(']');
        }
    }
    return text;
}
