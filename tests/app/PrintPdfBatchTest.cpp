/*
 * Drives the batch command line's --print-pdf mode, first in process through CBatchRunner::Run and
 * then as a separate program with no display, and reads each written PDF back with PdfText to
 * check the page count, page size, footer and printed rows. RunBatch adds the batch and
 * English-language switches in front of the test's arguments and can return the error stream's
 * text. The fixture gives each test its own directory through TestEnvironment and requires the
 * external PDF text tools before any test body runs. Exit status 0 is success, 1 a symbols-script
 * error that still prints, and 2 unreadable data, an unwritable output or a missing option value.
 */
#include "support/PdfText.h"
#include "support/TestEnvironment.h"

#include "app/CBatchRunner.h"

#include <QFileInfo>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The input stream is empty, so nothing can be read from it. "--lang en" fixes the message
// language so the English error texts checked below match. The error text is copied out only when
// errors is non-null.
int RunBatch(const std::vector<std::string>& args, std::string* errors = nullptr) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    std::vector<std::string> all = {"--batch", "--lang", "en"};
    all.insert(all.end(), args.begin(), args.end());
    const int status = CBatchRunner::Run(all, in, out, err);
    if (errors) {
        *errors = err.str();
    }
    return status;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PrintPdfBatchTest : public ::testing::Test {
protected:
    // Asserting in SetUp stops the test at once instead of letting every later PdfText call fail
    // with a less clear message.
    void SetUp() override { ASSERT_TRUE(PdfText::ToolsInstalled()) << "poppler-utils are needed"; }
    std::string Path(const std::string& name) const { return env.dir.path().toStdString() + "/" + name; }
    // Writes the bytes under the test directory and returns the full path, ready to pass as a data
    // or symbols file argument.
    std::string Data(const std::string& name, const std::string& bytes) const {
        TestEnvironment::WriteFile(Path(name), bytes);
        return Path(name);
    }
    TestEnvironment env;
};

TEST_F(PrintPdfBatchTest, WritesThePrintoutOfTheData) {
    const std::string data = Data("notes.txt", "KIVRAN batch printout\n");
    const std::string pdf = Path("notes.pdf");
    std::string err;
    ASSERT_EQ(RunBatch({"--print-pdf", pdf, data}, &err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(PdfText::Info(pdf, "Pages"), "1");
    // A position of 0 means the page size string starts with 595 points, the width of an A4 sheet.
    EXPECT_EQ(PdfText::Info(pdf, "Page size").find("595"), 0u) << "A4";
    const std::vector<std::string> pages = PdfText::Pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // The page header carries the data file's name, and the footer carries the "- page / pages -"
    // counter.
    EXPECT_TRUE(Contains(pages[0], "notes.txt"));
    EXPECT_TRUE(Contains(pages[0], "- 1 / 1 -"));
    // Both the hex column and the text column of the first row are printed; the text column holds
    // only 16 bytes, so that line stops at "pri".
    EXPECT_TRUE(Contains(pages[0], "4B 49 56 52 41 4E")) << pages[0];
    EXPECT_TRUE(Contains(pages[0], "KIVRAN batch pri")) << pages[0];
}

TEST_F(PrintPdfBatchTest, TheSavedPrintSettingsLayOutThePages) {
    // 20000 bytes is 1250 rows of 16, more than one page at the default layout.
    const std::string data = Data("big.bin", std::string(20000, 'x'));
    const std::string pdf = Path("big.pdf");
    ASSERT_EQ(RunBatch({"--print-pdf", pdf, data}), 0);
    const int usual = std::atoi(PdfText::Info(pdf, "Pages").c_str());
    ASSERT_GT(usual, 1);
    // Wider left and right margins plus more line spacing in the Print section leave fewer rows
    // per page. The second run reads this ini, so its page count must more than double.
    env.WriteIni("[Print]\nMargin[1]=80\nMargin[3]=80\nBetweenLine=30\n");
    ASSERT_EQ(RunBatch({"--print-pdf", pdf, data}), 0);
    const int narrow = std::atoi(PdfText::Info(pdf, "Pages").c_str());
    EXPECT_GT(narrow, usual * 2);
    const std::vector<std::string> pages = PdfText::Pages(pdf);
    ASSERT_EQ(static_cast<int>(pages.size()), narrow);
    // pages[1] is the second page, so its footer reads 2 out of the new total.
    EXPECT_TRUE(Contains(pages[1], "- 2 / " + std::to_string(narrow) + " -"));
}

TEST_F(PrintPdfBatchTest, SymbolRowsArePrintedWithTheirNames) {
    // The symbols declare a 4-byte char field and two shorts. After "GIF8" the data holds 40 01
    // and F0 00, which the printout shows as 0140 and 00F0, so each short is read low byte first.
    const std::string symbols = Data("hdr.sym", "$char magic[4];\n$short width;\n$short height;\n");
    std::string bytes = "GIF8";
    bytes += std::string("\x40\x01\xF0\x00", 4);
    bytes += std::string(24, '\0');
    const std::string data = Data("image.gif", bytes);
    const std::string pdf = Path("image.pdf");
    std::string err;
    ASSERT_EQ(RunBatch({"--symbols", symbols, "--print-pdf", pdf, data}, &err), 0) << err;
    const std::vector<std::string> pages = PdfText::Pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Contains(pages[0], "magic")) << pages[0];
    EXPECT_TRUE(Contains(pages[0], "width")) << pages[0];
    EXPECT_TRUE(Contains(pages[0], "0140")) << pages[0];
    EXPECT_TRUE(Contains(pages[0], "height")) << pages[0];
    EXPECT_TRUE(Contains(pages[0], "00F0")) << pages[0];
    // Without the symbols the same data prints as plain 1-byte rows.
    ASSERT_EQ(RunBatch({"--no-symbols", "--print-pdf", pdf, data}), 0);
    EXPECT_FALSE(Contains(PdfText::Pages(pdf)[0], "width"));
}

TEST_F(PrintPdfBatchTest, AScriptErrorStillPrintsWhatThereIs) {
    // The second line calls an unknown function, so the script fails after "first" has been laid
    // out. The run returns 1, but the PDF still holds that row, with bytes 34 12 shown as 1234.
    const std::string symbols = Data("bad.sym", "$short first;\nnothing();\n");
    const std::string data = Data("d.bin", std::string("\x34\x12\x56", 3));
    const std::string pdf = Path("d.pdf");
    std::string err;
    EXPECT_EQ(RunBatch({"--symbols", symbols, "--print-pdf", pdf, data}, &err), 1);
    EXPECT_TRUE(Contains(err, "Unknown function")) << err;
    const std::vector<std::string> pages = PdfText::Pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Contains(pages[0], "first")) << pages[0];
    EXPECT_TRUE(Contains(pages[0], "1234")) << pages[0];
}

TEST_F(PrintPdfBatchTest, UnreadableDataOrAnUnwritableOutputIsStatusTwo) {
    std::string err;
    // When the data cannot be read, no PDF file is created.
    EXPECT_EQ(RunBatch({"--print-pdf", Path("x.pdf"), Path("missing.bin")}, &err), 2);
    EXPECT_TRUE(Contains(err, "cannot read")) << err;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("x.pdf"))));

    const std::string data = Data("d.bin", "abc");
    EXPECT_EQ(RunBatch({"--print-pdf", Path("no/such/dir/x.pdf"), data}, &err), 2);
    EXPECT_TRUE(Contains(err, "cannot write")) << err;
    // A trailing --print-pdf with no path is rejected with its own message.
    EXPECT_EQ(RunBatch({"--print-pdf"}, &err), 2);
    EXPECT_TRUE(Contains(err, "--print-pdf needs a value")) << err;
}

TEST_F(PrintPdfBatchTest, AnEmptyBufferPrintsOnePage) {
    const std::string pdf = Path("empty.pdf");
    // With no data argument the buffer is empty, yet one page is written with the column header
    // and a 1 / 1 footer.
    ASSERT_EQ(RunBatch({"--print-pdf", pdf}), 0);
    const std::vector<std::string> pages = PdfText::Pages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Contains(pages[0], "0123456789ABCDEF"));
    EXPECT_TRUE(Contains(pages[0], "- 1 / 1 -"));
}

// The program itself, started without any display: it makes its own offscreen platform for the PDF.
TEST_F(PrintPdfBatchTest, TheProgramWritesThePdfWithoutADisplay) {
    const std::string program = std::string(KIVRAN_BIN_DIR) + "/kivran";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(program)));
    // 5000 bytes is about 313 rows of 16, enough for at least two pages.
    const std::string data = Data("p.bin", std::string(5000, 'p'));
    const std::string pdf = Path("p.pdf");
    const std::string errors = Path("err.txt");
    // env -u removes the display variables, so the program must make its own offscreen platform.
    // XDG_CONFIG_HOME points its settings at the test directory. stderr goes to a file that has to
    // stay empty. Every path is single-quoted for the shell.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" +
                                env.dir.path().toStdString() + "/config' '" + program +
                                "' --batch --print-pdf '" + pdf + "' '" + data + "' 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS are needed to get the exit
    // code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TestEnvironment::ReadFile(errors), "");
    const std::vector<std::string> pages = PdfText::Pages(pdf);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_TRUE(Contains(pages[1], "- 2 / " + std::to_string(pages.size()) + " -")) << pages[1];

    // No file can be created under /proc, so the standalone program must also exit with status 2
    // for an unwritable output.
    const int unwritable = std::system(
        ("env -u DISPLAY '" + program + "' --batch --print-pdf /proc/nope/x.pdf '" + data + "' 2>/dev/null")
            .c_str());
    ASSERT_TRUE(WIFEXITED(unwritable));
    EXPECT_EQ(WEXITSTATUS(unwritable), 2);
}

} // namespace
