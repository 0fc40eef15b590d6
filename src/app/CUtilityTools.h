#pragma once

#include "app/CToolsHost.h"
#include "data/CDataStoreListener.h"
#include "utilities/CChecksumController.h"
#include "utilities/CFileCompareController.h"
#include "utilities/CFindAllController.h"

#include <QMetaObject>

class CMainFrame;

// Find all, checksums and compare with a file on one window: creates their controllers over the window,
// registers their commands in its command table and answers the search dialog's Find All. The window must
// outlive this object. When other data replaces the data, the list of hits empties; a change of the data
// moves it.
class CUtilityTools : public CDataStoreListener {
public:
    explicit CUtilityTools(CMainFrame& frame);
    ~CUtilityTools() override;
    CUtilityTools(const CUtilityTools&) = delete;
    CUtilityTools& operator=(const CUtilityTools&) = delete;

    CFindAllController& FindAll() { return findAll_; }
    CChecksumController& Checksums() { return checksums_; }
    CFileCompareController& FileCompare() { return fileCompare_; }

    // CDataStoreListener
    void OnSourceChanged() override;
    void OnDataChanged(const DataChange& change) override;

private:
    CMainFrame& frame_;
    CToolsHost host_;
    CFindAllController findAll_;
    CChecksumController checksums_;
    CFileCompareController fileCompare_;
    QMetaObject::Connection languageApplied_;
    QMetaObject::Connection cursorShown_;
};
