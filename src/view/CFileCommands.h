#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class CCommandTable;
class CDataStore;
class IFileHost;
struct DataOutcome;

// The file commands of the main window: New, Open, Save, Save As, the recent files and dropped files, with
// the "Save changes ?" question before data is given up and the data source's messages afterwards.
class CFileCommands {
public:
    // Commands of the recent-files list, one per entry it may hold.
    static constexpr int kRecentFileCommands = 10;

    explicit CFileCommands(IFileHost& host);

    // The program is being ended by a signal: a question that returns meanwhile was not answered by the user,
    // so a recovery copy offered then is kept for the next start.
    static void SetEnding(bool ending);
    // New, Open, Save, Save As and the recent files.
    void RegisterCommands(CCommandTable& table);
    // Who lays symbols over a file just opened (after a recovery copy was offered).
    void SetFileOpenedHandler(std::function<void(const QString& path)> handler) {
        fileOpened = std::move(handler);
    }

    // "Save changes ?": Yes saves under a name chosen in the Save As dialog; false when the user abandons.
    bool AskSaveChanges();
    void ShowOutcome(const DataOutcome& outcome);

    bool OpenFile(const QString& path, bool askSave);
    void New();
    void Open();
    void OpenRecent(int index);
    bool Save();
    bool SaveAs();
    void DropFiles(const QStringList& paths);

private:
    void AfterSourceChange();
    // After a file is opened: a recovery copy left by a signal is offered (Yes loads it as modified data)
    // and removed once answered.
    void OfferRecoveryCopy();
    void AfterRecovery();
    void ReplaceData(const std::vector<unsigned char>& bytes);
    DataOutcome SaveWithProgress(const std::function<DataOutcome(CDataStore&)>& save);

    IFileHost& host;
    std::function<void(const QString& path)> fileOpened;
};
