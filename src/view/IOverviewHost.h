#pragma once

#include <cstdint>

class CDataStore;
class QWidget;

// What the overview strip needs from the window: the data it reads, the part the view shows, a scroll there,
// whether another thread is changing the data, the view's data colours and a place beside the data area.
class IOverviewHost {
public:
    virtual ~IOverviewHost() = default;

    // The data the strip reads; the strip listens to its changes.
    virtual CDataStore& OverviewData() const = 0;
    // The offsets the current pane shows, [first, end); first == end when nothing is shown.
    virtual void ShownRange(uint64_t& first, uint64_t& end) const = 0;
    // Scrolls the current pane so that the row holding offset comes to its middle (the cursor stays).
    virtual void ScrollViewTo(uint64_t offset) = 0;
    // True while a run on another thread changes the data: nothing may read it then.
    virtual bool DataBeingChanged() const = 0;
    // The view's data colour pair, as 0x00BBGGRR.
    virtual void DataColors(uint32_t& text, uint32_t& background) const = 0;
    // Puts the strip beside the vertical scroll bar of the data area.
    virtual void PlaceStrip(QWidget* strip) = 0;
    // The strip was shown or hidden (kept for the next start).
    virtual void OverviewShown(bool shown) = 0;
};
