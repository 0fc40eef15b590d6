#include "utilities/CFileWatchController.h"

#include "data/CDataStore.h"
#include "data/DataMessage.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/IFileWatchHost.h"
#include "utilities/ToolText.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

bool CFileWatchController::Identity::operator==(const Identity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           seconds == other.seconds && nanoseconds == other.nanoseconds;
}

CFileWatchController::Identity CFileWatchController::IdentityOf(const QString& path) {
    Identity identity;
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return identity;
    }
    identity.exists = true;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<uint64_t>(info.st_size);
    identity.seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    identity.nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    return identity;
}

CFileWatchController::CFileWatchController(IFileWatchHost& host) : host_(host) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &CFileWatchController::CheckNow);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &CFileWatchController::OnReported);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CFileWatchController::OnReported);
    host_.WatchedData().AddListener(this);
    Follow();
}

CFileWatchController::~CFileWatchController() {
    host_.WatchedData().RemoveListener(this);
}

void CFileWatchController::OnModifiedChanged(bool modified) {
    // Unmodified again after a save: the file as the window wrote it is the one known.
    if (!modified && !busy_) {
        known_ = IdentityOf(path_);
        Rewatch();
        // A file read from disk is compared by the blocks read of it: those of the saved file, from now on.
        if (host_.WatchedData().HasPieces()) {
            host_.ReadShownRows();
        }
    }
}

void CFileWatchController::OnSourceChanged() {
    Follow();
}

void CFileWatchController::Follow() {
    const CDataStore& store = host_.WatchedData();
    const bool file = store.Mode() == CDataStore::kModeFile && !store.FilePath().empty();
    const QString path = file ? QFile::decodeName(QByteArray::fromStdString(store.FilePath())) : QString();
    if (path != path_) {
        if (!watcher_.files().isEmpty()) {
            watcher_.removePaths(watcher_.files());
        }
        if (!watcher_.directories().isEmpty()) {
            watcher_.removePaths(watcher_.directories());
        }
        path_ = path;
    }
    known_ = IdentityOf(path_);
    Rewatch();
}

// The file is watched by inode: once the path names another file (replaced by a rename, or removed and made
// again) that file is watched in its place; the watch on the old one may stay alive while it is held open.
// The folder is watched too, for the moment the path names nothing or a new file.
void CFileWatchController::Rewatch() {
    if (path_.isEmpty()) {
        return;
    }
    const Identity named = IdentityOf(path_);
    const bool listed = watcher_.files().contains(path_);
    const bool other = named.device != watchedDevice_ || named.inode != watchedInode_;
    if (named.exists && (!listed || other)) {
        if (listed) {
            watcher_.removePath(path_);
        }
        watcher_.addPath(path_);
        watchedDevice_ = named.device;
        watchedInode_ = named.inode;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_.directories().contains(folder)) {
        watcher_.addPath(folder);
    }
}

void CFileWatchController::OnReported() {
    Rewatch();
    if (!settle_.isActive()) {
        settle_.start();
    }
}

void CFileWatchController::CheckNow() {
    if (busy_ || path_.isEmpty()) {
        return;
    }
    Rewatch();
    if (host_.DataInUse()) {
        settle_.start();
        return;
    }
    const Identity now = IdentityOf(path_);
    // A file gone for now keeps the data as it is; its return is a change like any other.
    if (!now.exists || now == known_) {
        return;
    }
    busy_ = true;
    HandleChange();
    busy_ = false;
    // Whatever was chosen, this state of the file is dealt with; a change meanwhile is looked at again.
    const Identity after = IdentityOf(path_);
    if (!(after == now) && after.exists) {
        settle_.start();
    }
    known_ = now;
}

void CFileWatchController::HandleChange() {
    if (!host_.WatchedData().IsModified()) {
        Reload();
        return;
    }
    AskAboutEdits();
}

void CFileWatchController::Register(CCommandTable& commands) {
    commands.Register(
        ID_FILE_RELOAD, [this] { OnReloadCommand(); }, [this] { return CanReload(); });
}

bool CFileWatchController::CanReload() const {
    return !path_.isEmpty();
}

void CFileWatchController::OnReloadCommand() {
    if (busy_ || !CanReload()) {
        return;
    }
    busy_ = true;
    const QString question =
        ToolText(T_RELOAD_DISCARDS_EDITS, host_.Language()).arg(QFileInfo(path_).fileName());
    if (!host_.WatchedData().IsModified() || host_.AskYesNo(question) == IFileWatchHost::Yes) {
        Reload();
    }
    busy_ = false;
    known_ = IdentityOf(path_);
}

bool CFileWatchController::Reload() {
    CDataStore& store = host_.WatchedData();
    host_.ClearDifferences();
    uint64_t marked = 0;
    const DataOutcome outcome = store.ReloadFile([&](uint64_t start, uint64_t length) {
        for (uint64_t at = start; at < start + length; ++at) {
            if (marked >= kMarkLimit || !host_.AddDifference(at)) {
                return false;
            }
            ++marked;
        }
        return true;
    });
    host_.DataReloaded();
    host_.ShowDifferences();
    for (const DataNotice& notice : outcome.notices) {
        host_.ShowMessage(QString::fromStdString(DataNoticeText(notice, host_.Language())));
    }
    return outcome.success;
}

void CFileWatchController::AskAboutEdits() {
    const int language = host_.Language();
    const QString name = QFileInfo(path_).fileName();
    if (!host_.WatchedData().EditedDataExact()) {
        // The edits read bytes that changed under them: neither keeping nor saving them is exact any more.
        if (host_.AskYesNo(ToolText(T_WATCH_ASK_UNSAFE, language).arg(name)) == IFileWatchHost::Yes) {
            Reload();
        }
        return;
    }
    switch (host_.AskYesNoCancel(ToolText(T_WATCH_ASK_EDITS, language).arg(name))) {
    case IFileWatchHost::Yes:
        if (SaveEditedCopy()) {
            Reload();
        }
        break;
    case IFileWatchHost::No:
        Reload();
        break;
    default:
        break;
    }
}

bool CFileWatchController::SaveEditedCopy() {
    const QString path = host_.ChooseSaveName(ToolText(T_WATCH_SAVE_TITLE, host_.Language()));
    if (path.isEmpty()) {
        return false;
    }
    return host_.WriteDataTo(path);
}
