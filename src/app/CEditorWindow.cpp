/*
 * Builds one editor window in two stages. The constructor makes the session, the main window and
 * the command controllers, and registers their commands. Create then adds the tool objects that
 * need the created window, keeps Qt's texts in the window's language, hooks the Compare menu and
 * starts the instance channel. The tool objects are owned through unique_ptr members and are torn
 * down in the destructor in a fixed order. Messages from other copies arrive on the session's
 * channel, which a socket notifier wakes. OnInstanceMessage routes them to the compare controller
 * or to the session's copy block.
 */
#include "app/CEditorWindow.h"

#include "app/CDisasmTools.h"
#include "app/CFileWatchTools.h"
#include "app/CInspectTools.h"
#include "app/COverviewTools.h"
#include "app/CProcessTools.h"
#include "app/CUtilityTools.h"
#include "platform/InstanceMessages.h"
#include "settings/CTextTable.h"
#include <QSocketNotifier>

namespace {
// The top-level menu that holds Compare.
const int kCompareMenu = 2;
} // namespace

// Members are built in declaration order. So session_ exists before frame_ takes it, and frame_
// exists before every controller given *frame_. search_ is built without the frame and receives it
// only when it registers its commands.
CEditorWindow::CEditorWindow(CUserPrompt* prompt)
    : session_(std::make_unique<CEditorSession>()), frame_(std::make_unique<CMainFrame>(*session_, prompt)),
      edit_(*frame_), files_(*frame_), scripts_(*frame_), viewCommands_(*frame_), compare_(*frame_),
      printing_(*frame_), options_(*frame_) {
    frame_->Attach(edit_, files_, scripts_);
    CCommandTable& commands = frame_->Commands();
    files_.RegisterCommands(commands);
    edit_.RegisterCommands(commands);
    viewCommands_.RegisterCommands(commands);
    search_.RegisterCommands(commands, *frame_);
    scripts_.RegisterCommands(commands);
    compare_.RegisterCommands(commands);
    printing_.RegisterCommands(commands);
    options_.RegisterCommands(commands);
    // The symbols are laid over a file once any recovery copy has been offered.
    files_.SetFileOpenedHandler([this](const QString& path) { scripts_.OnFileOpened(path); });
    // The frame is the context object, so this connection ends with the frame.
    QObject::connect(frame_.get(), &CMainFrame::Closing, frame_.get(), [this] { printing_.ClosePreview(); });
}

// The tools go in the reverse of their creation order in Create, while frame_ still exists for
// them to unregister their commands from.
CEditorWindow::~CEditorWindow() {
    fileWatch_.reset();
    overview_.reset();
    processTools_.reset();
    disasmTools_.reset();
    inspectTools_.reset();
    utilities_.reset();
}

bool CEditorWindow::Create() {
    // When the frame fails, no tool is made; the accessors that dereference the tool pointers must
    // then not be used.
    if (!frame_->Create()) {
        return false;
    }
    utilities_ = std::make_unique<CUtilityTools>(*frame_);
    inspectTools_ = std::make_unique<CInspectTools>(*frame_);
    disasmTools_ = std::make_unique<CDisasmTools>(*frame_);
    processTools_ = std::make_unique<CProcessTools>(*frame_, files_);
    // Qt's texts take the current language now and again each time the frame reports a language
    // applied.
    qtTranslations_.Apply(CTextTable::Language());
    QObject::connect(frame_.get(), &CMainFrame::LanguageApplied, frame_.get(),
                     [this] { qtTranslations_.Apply(CTextTable::Language()); });
    // Whether another copy to compare with runs is found out when the menu holding Compare opens.
    QObject::connect(frame_.get(), &CMainFrame::MenuOpening, frame_.get(), [this](int index) {
        if (index == kCompareMenu) {
            compare_.FindPartners();
        }
    });
    overview_ = std::make_unique<COverviewTools>(*frame_);
    // Only a window watches its file: batch runs read it once.
    fileWatch_ = std::make_unique<CFileWatchTools>(*frame_, [this] { return scripts_.IsBusy(); });
    // The channel starts last, so incoming requests find every controller and tool in place.
    StartChannel();
    return true;
}

void CEditorWindow::Shutdown() {
    // These checks let Shutdown run after a failed Create, when the tools were never made.
    if (inspectTools_) {
        inspectTools_->Shutdown();
    }
    if (disasmTools_) {
        disasmTools_->Shutdown();
    }
}

void CEditorWindow::StartChannel() {
    CInstanceChannel& channel = session_->Channel();
    channel.SetHandler([this](uint32_t message, int64_t arg1, int64_t arg2) {
        return OnInstanceMessage(message, arg1, arg2);
    });
    channel.SetTitleSource([this] { return frame_->windowTitle().toStdString(); });
    // When listening fails, no notifier is made and the window answers no other copy.
    if (!channel.Listen()) {
        return;
    }
    // The frame owns the notifier; each readable event makes the channel serve what is pending.
    channelNotifier_ = new QSocketNotifier(channel.Descriptor(), QSocketNotifier::Read, frame_.get());
    QObject::connect(channelNotifier_, &QSocketNotifier::activated, frame_.get(),
                     [this] { session_->Channel().ServePending(); });
}

int64_t CEditorWindow::OnInstanceMessage(uint32_t message, int64_t arg1, int64_t arg2) {
    if (message == InstanceMessages::kCompare) {
        return compare_.AnswerCompareRequest(arg1, arg2);
    }
    if (message == InstanceMessages::kWindow) {
        return compare_.AnswerWindowRequest(arg1, arg2);
    }
    if (message == InstanceMessages::kCloseCopy) {
        return session_->CopyBlock().AnswerCloseCopy(arg1);
    }
    // Unknown message codes are answered with 0.
    return 0;
}
