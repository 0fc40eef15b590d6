#pragma once

#include <functional>
#include <memory>
#include <vector>

class CCommandTable;
class IProcessHost;
class QProcess;
class QString;

// Open Process: a dialog lists the running processes, and the chosen one's memory becomes the data, or the
// reason it cannot be opened is shown; Run Program starts a program as a child of the editor and opens it,
// which Yama's ptrace_scope 1 allows without privileges. Owns both commands.
class CProcessController {
public:
    explicit CProcessController(IProcessHost& host);
    ~CProcessController();
    CProcessController(const CProcessController&) = delete;
    CProcessController& operator=(const CProcessController&) = delete;

    void Register(CCommandTable& commands);

    // The command: asks "Save changes ?", shows the list and opens the process chosen.
    void OnOpenProcess();
    // The command: asks "Save changes ?", then for the program, starts it and opens it.
    void OnRunProgram();
    // Starts program as a child and opens it; false after the cause was shown. The child ends with the
    // editor.
    bool RunProgram(const QString& program);
    // Opens pid as the data; false after the cause was shown.
    bool OpenPid(int pid);

    // Replaces the list dialog (tests): returns the chosen pid, 0 when cancelled.
    void SetChooser(std::function<int()> chooser) { chooser_ = std::move(chooser); }

private:
    int Choose();

    IProcessHost& host_;
    std::function<int()> chooser_;
    // The programs started here, ended when the editor ends.
    std::vector<std::unique_ptr<QProcess>> children_;
};
