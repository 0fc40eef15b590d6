#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>

class CCommandTable;
class CStatisticsDlg;
class IStatisticsHost;

// View > Statistics: the byte statistics of the selection (or the whole data without one) in a dialog of
// their own; a long input shows progress and stops on Esc. A click on a histogram bar lists every offset of
// that byte with find all, a click on the entropy graph moves the cursor there.
class CStatisticsController : public QObject {
    Q_OBJECT
public:
    // Parts of the entropy graph.
    static constexpr uint64_t kGraphParts = 1024;

    explicit CStatisticsController(IStatisticsHost& host);
    ~CStatisticsController() override;

    void Register(CCommandTable& commands);
    // Computes and shows the statistics; false when the run was cancelled or the data could not be read.
    bool Run();
    void ApplyLanguage();
    // Null until the first run.
    CStatisticsDlg* Dialog() const;

private:
    CStatisticsDlg* EnsureDialog();

    IStatisticsHost& host_;
    QPointer<CStatisticsDlg> dialog_;
};
