#pragma once

#include "data/CDataStoreListener.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

class CCommandTable;
class IFileWatchHost;

// Watches the open file for changes by other programs (inotify, through Qt's file system watcher, on the file
// and on its folder, so that a file replaced by a rename is followed too). A change is told by the file's
// device, inode, size and modification time, looked at shortly after the system reports something, so that
// the window's own saves (after which the file is looked at anew) are not taken for changes. Without unsaved
// edits the data is read anew in place, keeping cursor, rows and marks, and the bytes known to have changed
// become the window's different data. With unsaved edits the user chooses: read the file anew (the edits are
// lost) or keep the edits, and, while the edited data still reads exactly as it was edited, save it under
// another name before reading the file anew.
class CFileWatchController : public QObject, public CDataStoreListener {
public:
    // At most this many changed bytes are marked, as a comparison with a file marks them.
    static constexpr uint64_t kMarkLimit = uint64_t{4} << 20;
    // How long after the system reports a change the file is looked at (a writer's later writes join it).
    static constexpr int kSettleMs = 150;

    explicit CFileWatchController(IFileWatchHost& host);
    ~CFileWatchController() override;
    CFileWatchController(const CFileWatchController&) = delete;
    CFileWatchController& operator=(const CFileWatchController&) = delete;

    // The Reload from Disk command.
    void Register(CCommandTable& commands);
    // Reads the file anew now, after asking when that loses unsaved edits.
    void OnReloadCommand();
    bool CanReload() const;
    // Looks at the file now, and acts when it changed.
    void CheckNow();
    // The file being watched (empty when none: a new buffer, a library or shared memory).
    QString WatchedPath() const { return path_; }

    // CDataStoreListener
    void OnModifiedChanged(bool modified) override;
    void OnSourceChanged() override;

private:
    struct Identity {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        bool operator==(const Identity& other) const;
    };
    static Identity IdentityOf(const QString& path);

    // Watches the store's file path (or nothing) and takes its identity as known.
    void Follow();
    void Rewatch();
    void OnReported();
    void HandleChange();
    // Reads the file anew and marks what changed; false when it could not be read.
    bool Reload();
    // With unsaved edits: what the user chose, and the edited data saved first when asked for.
    void AskAboutEdits();
    bool SaveEditedCopy();

    IFileWatchHost& host_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString path_;
    Identity known_;
    // The file the watch on the path was set on.
    uint64_t watchedDevice_ = 0;
    uint64_t watchedInode_ = 0;
    bool busy_ = false;
};
