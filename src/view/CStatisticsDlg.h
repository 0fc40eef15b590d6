#pragma once

#include "data/CByteStatistics.h"
#include "data/StoreStatistics.h"

#include <QDialog>
#include <vector>

class CEntropyPlot;
class CHistogramPlot;
class QLabel;

// The statistics of the selection or the whole data: size, entropy, distinct values and the most frequent
// ones, the histogram of the byte values and the entropy over the offsets; resizable, and the two plots are
// saved as one PNG image with a button.
class CStatisticsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatisticsDlg(QWidget* parent = nullptr);

    // The range the statistics are of ([start, end), whole: no selection) and what was computed.
    void Show(uint64_t start, uint64_t end, bool whole, const CByteStatistics& stats,
              std::vector<PartEntropy> parts);
    void ApplyLanguage();
    // The plots as they are drawn now, as one image.
    QImage PlotsImage() const;
    // Writes PlotsImage to path; false when it cannot be written.
    bool SavePng(const QString& path) const;

    CHistogramPlot* Histogram() const { return histogram_; }
    CEntropyPlot* EntropyGraph() const { return graph_; }
    QString SummaryText() const;

signals:
    void ValueClicked(int value);
    void OffsetClicked(quint64 offset);
    // A message for the user (an image that could not be written).
    void MessageWanted(const QString& text);

private:
    void AskAndSave();
    void ShowTexts();

    QLabel* range_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* frequent_ = nullptr;
    QLabel* histogramTitle_ = nullptr;
    QLabel* graphTitle_ = nullptr;
    CHistogramPlot* histogram_ = nullptr;
    CEntropyPlot* graph_ = nullptr;
    QWidget* plots_ = nullptr;
    class QPushButton* save_ = nullptr;
    class QPushButton* close_ = nullptr;
    uint64_t start_ = 0;
    uint64_t end_ = 0;
    bool whole_ = true;
    CByteStatistics stats_;
};
