/*
 * Starts the whole application in DLL mode from a written INI file and reads the status panes that
 * name the data source and size, once with a library built for the tests and once with a path that
 * does not exist.
 */
#include "support/FakePrompt.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include "app/CKIVRANApp.h"
#include "view/CColorStsBar.h"
#include "view/CMainFrame.h"
#include "view/CStatusPanes.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The mode and size panes of a window started in DLL mode, with a library that loads and with one that
// does not.
class DataSourcePanesTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    // The app exists only once StartInDllMode has run, so a test that stops earlier leaves nothing
    // to close.
    void TearDown() override {
        if (app) {
            app->MainFrame()->close();
            app->ExitInstance();
        }
    }

    CMainFrame* StartInDllMode(const std::string& library) {
        // Mode=1 with a 64-byte memory size, and Language=1 for the English texts the expectations
        // compare.
        env.WriteIni("[Config]\nMode=1\nDLLFileName=" + library +
                     "\nDLLMemorySize=64\nDLLSymbolFile=\n[Option]\nOption1=2\nLanguage=1\n");
        app = std::make_unique<CKIVRANApp>();
        // Load failures go to the fake prompt, where the tests read them.
        EXPECT_TRUE(app->InitInstance({}, &prompt));
        return app->MainFrame();
    }
    QString PaneText(CMainFrame* frame, int pane) { return frame->StatusBarPanes()->PaneText(pane); }

    TestEnvironment env;
    FakePrompt prompt;
    std::unique_ptr<CKIVRANApp> app;
};

TEST_F(DataSourcePanesTest, ALoadedLibraryShowsDllAndItsMemorySize) {
    const std::string library = std::string(KIVRAN_LIB_DIR) + "/libkvrdll.so";
    // The library path comes from the build's KIVRAN_LIB_DIR; the access check fails with a hint
    // rather than a load error.
    ASSERT_EQ(::access(library.c_str(), R_OK), 0) << library << " missing: build the kvrdll target";
    CMainFrame* frame = StartInDllMode(library);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(PaneText(frame, CStatusPanes::kPaneSource), "DLL");
    EXPECT_EQ(PaneText(frame, CStatusPanes::kPaneSize), "64 bytes");
    EXPECT_EQ(frame->Store().GetDataSize(), 64u);
}

TEST_F(DataSourcePanesTest, ALibraryThatFailsToLoadLeavesNoModeAndNoSize) {
    CMainFrame* frame = StartInDllMode("/nonexistent/libnothing.so");
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "Fail to Load DLL:/nonexistent/libnothing.so");
    // A failed load still gives a window, but with no source, memory, view or insert text, and a
    // size of 0 bytes.
    for (int pane : {CStatusPanes::kPaneSource, CStatusPanes::kPaneMemory, CStatusPanes::kPaneView,
                     CStatusPanes::kPaneInsert}) {
        EXPECT_TRUE(PaneText(frame, pane).isEmpty()) << pane;
    }
    EXPECT_EQ(PaneText(frame, CStatusPanes::kPaneSize), "0 bytes");
    EXPECT_EQ(frame->Store().GetDataSize(), 0u) << "nothing to show, nothing to move over";
}

} // namespace
