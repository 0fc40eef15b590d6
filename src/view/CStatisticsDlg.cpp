/*
 * The dialog lays out three text labels, a plots_ widget holding the histogram and entropy plot
 * with their titles, and save and close buttons. Show stores the range and statistics, feeds both
 * plots and rebuilds the texts. ApplyLanguage resets the fixed texts and rebuilds the same texts,
 * so the two can be called in either order. Plot clicks are re-emitted as the dialog's own
 * signals, and saving grabs plots_ as one image.
 */
#include "view/CStatisticsDlg.h"

#include "uikit/Tr.h"
#include "view/CEntropyPlot.h"
#include "view/CHistogramPlot.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The number of most frequent byte values listed.
constexpr size_t kFrequentShown = 8;

QString Hex(uint64_t value) {
    // For example 255 gives "0xFF".
    return "0x" + QString::number(value, 16).toUpper();
}
} // namespace

CStatisticsDlg::CStatisticsDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("statisticsDialog");
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    range_ = new QLabel(this);
    summary_ = new QLabel(this);
    frequent_ = new QLabel(this);
    frequent_->setWordWrap(true);
    frequent_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(range_);
    layout->addWidget(summary_);
    layout->addWidget(frequent_);

    plots_ = new QWidget(this);
    auto* plotLayout = new QVBoxLayout(plots_);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    histogramTitle_ = new QLabel(plots_);
    histogram_ = new CHistogramPlot(plots_);
    graphTitle_ = new QLabel(plots_);
    graph_ = new CEntropyPlot(plots_);
    plotLayout->addWidget(histogramTitle_);
    // Both plots take stretch 1 and plots_ takes the outer stretch, so resizing grows the plots
    // equally and leaves the labels alone.
    plotLayout->addWidget(histogram_, 1);
    plotLayout->addWidget(graphTitle_);
    plotLayout->addWidget(graph_, 1);
    layout->addWidget(plots_, 1);

    auto* buttons = new QHBoxLayout();
    save_ = new QPushButton(this);
    save_->setObjectName("savePng");
    close_ = new QPushButton(this);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, &CStatisticsDlg::AskAndSave);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    connect(histogram_, &CHistogramPlot::ValueClicked, this, &CStatisticsDlg::ValueClicked);
    connect(graph_, &CEntropyPlot::OffsetClicked, this, &CStatisticsDlg::OffsetClicked);
    // Before the first Show, start_, end_ and whole_ give a whole-data text of size 0.
    ApplyLanguage();
}

void CStatisticsDlg::Show(uint64_t start, uint64_t end, bool whole, const CByteStatistics& stats,
                          std::vector<PartEntropy> parts) {
    start_ = start;
    end_ = end;
    whole_ = whole;
    stats_ = stats;
    histogram_->SetCounts(stats.Histogram());
    graph_->SetParts(std::move(parts));
    ShowTexts();
}

void CStatisticsDlg::ApplyLanguage() {
    setWindowTitle(Tr(T_STATISTICS_TITLE));
    histogramTitle_->setText(Tr(T_STATISTICS_HISTOGRAM));
    graphTitle_->setText(Tr(T_STATISTICS_ENTROPY_GRAPH));
    save_->setText(Tr(T_STATISTICS_SAVE_PNG));
    close_->setText(Tr(T_MARK_CLOSE));
    ShowTexts();
}

QString CStatisticsDlg::SummaryText() const {
    return range_->text() + "\n" + summary_->text() + "\n" + frequent_->text();
}

void CStatisticsDlg::ShowTexts() {
    const uint64_t size = end_ - start_;
    range_->setText(whole_ ? Tr(T_STATISTICS_WHOLE).arg(size)
                           : Tr(T_STATISTICS_SELECTION).arg(size).arg(Hex(start_), Hex(end_ - 1)));
    summary_->setText(Tr(T_STATISTICS_SUMMARY).arg(stats_.Entropy(), 0, 'f', 6).arg(stats_.DistinctValues()));
    QString frequent = Tr(T_STATISTICS_FREQUENT);
    for (const auto& entry : stats_.MostFrequent(kFrequentShown)) {
        const double share =
            size > 0 ? 100.0 * static_cast<double>(entry.second) / static_cast<double>(size) : 0;
        frequent += QString("  0x%1 (%2, %3%)")
                        .arg(QString::number(entry.first, 16).toUpper().rightJustified(2, '0'))
                        .arg(entry.second)
                        .arg(share, 0, 'f', 2);
    }
    frequent_->setText(frequent);
}

QImage CStatisticsDlg::PlotsImage() const {
    // Renders plots_ at its current size, titles included.
    return plots_->grab().toImage();
}

bool CStatisticsDlg::SavePng(const QString& path) const {
    return PlotsImage().save(path, "PNG");
}

void CStatisticsDlg::AskAndSave() {
    const QString path = QFileDialog::getSaveFileName(
        this, Tr(T_STATISTICS_SAVE_PNG).remove('&').remove("..."), QString(), "PNG (*.png)");
    // An empty path means the user cancelled, so nothing is written.
    if (path.isEmpty()) {
        return;
    }
    if (!SavePng(path)) {
        // The failure goes out as a signal; the controller passes it on to the host.
        emit MessageWanted(Tr(T_STATISTICS_SAVE_FAILED).arg(path));
    }
}
