/*
 * Run wires a fresh evaluator and flow manager to each other, to the variable manager and to the
 * host, prepares the variables by kind, and hands the file to RunScriptFile. RunScriptFile runs it
 * through ScriptFile and turns an engine error into a report. While the file runs, the host holds
 * the flow manager as the running one. Afterwards Run collects the byte order and abort state,
 * lets the caller look at the variables, then frees the ordinary ones.
 */
#include "binding/CScriptRun.h"

#include "binding/CKvrCalcMan.h"
#include "binding/CKvrFlowMan.h"
#include "binding/CKvrVMan.h"
#include "binding/CSymbolFileLocator.h"
#include "binding/IScriptHost.h"
#include "data/CDataStore.h"
#include "engine/EngineErrors.h"
#include "engine/ScriptFile.h"
#include "platform/ExecutablePath.h"

ScriptRunResult CScriptRun::Run(CKvrVMan& variables, IScriptHost& host, const std::string& path, Kind kind,
                                int language, const BeforeRelease& beforeRelease) {
    CKvrCalcMan calc;
    CKvrFlowMan flow;
    calc.SetKvrVariableManager(&variables);
    calc.SetFlowManager(&flow);
    calc.SetHost(&host);
    calc.SetLanguage(language);
    // The evaluator's internal consistency messages reach the user as a plain message box.
    calc.SetMessageHandler([&host](const std::string& text) { host.MessageBox(text, "KIVRAN", 0); });
    flow.SetCalcManager(&calc);
    flow.SetKvrVariableManager(&variables);
    flow.SetHost(&host);
    calc.SetPacer(flow.Pacer());
    flow.SetLanguage(language);
    flow.SetIncludeDir(IncludeDirOf(path));
    // A symbol file copied elsewhere (into the MacroDir folder) still finds the helpers it includes.
    flow.SetFallbackIncludeDir(
        CSymbolFileLocator::SymbolDirectory(std::string(), ExecutablePath::Directory()));
    flow.SetMaxLoop(1000);
    // A symbol file starts from nothing, bigEndian included; a macro keeps the symbols the last
    // symbol file bound and drops only the ordinary variables left behind.
    if (kind == kSymbolFile) {
        variables.Reset();
    } else {
        variables.FreeVariables();
        flow.SetTolerance(3);
    }

    if (variables.Owner() != nullptr) {
        // A run sees what other programs have written to a file read from disk on demand until it starts.
        variables.Owner()->RecheckDirectFile();
    }
    ScriptRunResult result;
    host.SetRunning(&flow);
    result.readable = RunScriptFile(flow, path, result.message, language, &result) == 1;
    host.SetRunning(nullptr);
    if (result.readable) {
        // An unreadable file leaves littleEndian at its default of 1.
        result.littleEndian = variables.IsBigEndian() ? 0 : 1;
    }
    result.aborted = flow.IsAborted() != 0;
    // Only the message is cleared; error, line and line text stay as RunScriptFile set them.
    if (result.aborted) {
        // An aborted run reports nothing.
        result.message.clear();
    }
    if (beforeRelease) {
        beforeRelease(variables);
    }
    // This runs after beforeRelease so the callback still sees the run's variables; the symbols
    // stay.
    variables.FreeVariables();
    return result;
}

int CScriptRun::RunScriptFile(CKvrFlowMan& flow, const std::string& path, std::string& message, int language,
                              ScriptRunResult* details) {
    message.clear();
    flow.ClearAborted();
    ScriptFile::RunResult run;
    if (!ScriptFile::Run(flow, path, run)) {
        return 0;
    }
    if (run.error != kErrorNone) {
        message =
            ScriptFile::FormatReport(path, run.line, run.lineText, EngineErrors::Text(run.error, language));
    }
    if (details) {
        details->error = run.error;
        details->line = run.line;
        details->lineText = run.lineText;
    }
    return 1;
}

std::string CScriptRun::IncludeDirOf(const std::string& path) {
    return ScriptFile::DirectoryOf(path);
}
