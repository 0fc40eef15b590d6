#pragma once

#include "view/IOverviewHost.h"
#include "view/IStatisticsHost.h"

#include <QObject>
#include <memory>

class CMainFrame;
class COverviewController;
class CStatisticsController;

// The overview strip and the statistics on the window: their host interfaces over the window's public
// operations, the strip placed beside the data area's scroll bars, and both commands registered on the
// window's command table. The strip follows the data view's paints (scrolls, size, colours) and the refresh
// of a library or shared-memory source; whether it is shown is kept in the settings.
class COverviewTools : public QObject, public IOverviewHost, public IStatisticsHost {
    Q_OBJECT
public:
    // After the window was created.
    explicit COverviewTools(CMainFrame& frame);
    ~COverviewTools() override;

    COverviewController& Overview() { return *overview_; }
    CStatisticsController& Statistics() { return *statistics_; }

    // IOverviewHost
    CDataStore& OverviewData() const override;
    void ShownRange(uint64_t& first, uint64_t& end) const override;
    void ScrollViewTo(uint64_t offset) override;
    bool DataBeingChanged() const override;
    void DataColors(uint32_t& text, uint32_t& background) const override;
    void PlaceStrip(QWidget* strip) override;
    void OverviewShown(bool shown) override;
    // IStatisticsHost
    const CDataStore& StatisticsData() const override;
    bool StatisticsSelection(uint64_t& start, uint64_t& end) const override;
    QWidget* StatisticsParent() override;
    void FindAllOfByte(unsigned char value) override;
    void JumpToOffset(uint64_t offset) override;
    void ShowStatisticsMessage(const QString& text) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMainFrame& frame_;
    std::unique_ptr<COverviewController> overview_;
    std::unique_ptr<CStatisticsController> statistics_;
};
