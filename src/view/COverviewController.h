#pragma once

#include "data/CDataStoreListener.h"

#include <QObject>
#include <QPointer>
#include <memory>

class CCommandTable;
class COverviewScanner;
class COverviewStrip;
class IOverviewHost;
class QTimer;

// The overview strip beside the data: owns the View > Overview command, the strip and the scanner that
// computes its blocks in the background while the strip is shown. The window's thread holds the scanner's
// read gate and opens it for short turns from a timer while work is left, so the worker never reads data
// that is being changed; changes of the bytes mark their blocks for computing again, another file or source
// starts over (the old generation's work is dropped), a refresh of a library or shared-memory source
// computes everything again.
class COverviewController : public QObject, public CDataStoreListener {
    Q_OBJECT
public:
    // How long one turn of the worker at the data may keep the window's thread waiting.
    static constexpr int kTurnMicroseconds = 6000;

    explicit COverviewController(IOverviewHost& host);
    ~COverviewController() override;

    void Register(CCommandTable& commands);
    void Toggle() { SetShown(!IsShown()); }
    void SetShown(bool shown);
    bool IsShown() const;

    // The view scrolled, or its size, layout or colours changed: the outline and the colours follow.
    void ViewChanged();
    // A library or shared-memory source was read again.
    void SourceRefreshed();

    // Null while the strip is hidden.
    COverviewStrip* Strip() const;
    COverviewScanner* Scanner() const { return scanner_.get(); }

    // CDataStoreListener
    void OnDataChanged(const DataChange& change) override;
    void OnSourceChanged() override;

private:
    void Start();
    void Stop();
    void GiveTurn();
    void ShowProgress();

    IOverviewHost& host_;
    QPointer<COverviewStrip> strip_;
    std::unique_ptr<COverviewScanner> scanner_;
    QTimer* turns_ = nullptr;
};
