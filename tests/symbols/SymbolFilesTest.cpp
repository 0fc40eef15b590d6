// The symbol files that come with the program, laid over real sample files by the real program in batch
// mode: key fields, the number of blocks found, symbols that tile the file, and cut-off copies that still
// run without an error. The samples were made by tests/symbols/make-fixtures.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These four paths come from compile definitions: the built program, its build folder, the shared
// data folder and the sample files.
const std::string kBinary = KIVRAN_BINARY;
const std::string kBinDir = KIVRAN_BIN_DIR;
const std::string kShare = KIVRAN_SHARE_DIR;
const std::string kFixtures = KIVRAN_FIXTURES_DIR;

struct Outcome {
    // -1 means no child status was collected, for example when the pipes could not be made.
    int status = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// One SYMBOL row of --dump-symbols: address, name, cells.
struct Row {
    std::string name;
    std::vector<std::string> cells;
};

// One symbol record of --json.
struct Symbol {
    std::string name;
    std::string type;
    uint64_t offset = 0;
    uint64_t count = 0;
    uint64_t elementSize = 0;
    // A single value has a count of 0 but still takes one element. At offset 8 with an element
    // size of 4, count 0 ends at 12 and count 3 ends at 20.
    uint64_t End() const { return offset + std::max<uint64_t>(count, 1) * elementSize; }
};

// A private folder, removed at the end, that also serves as the configuration home of the runs so that
// no setting of the user's reaches them.
class Scratch {
public:
    // If mkdtemp fails, the path stays empty, and the runs then get an empty configuration home.
    Scratch() {
        char pattern[] = "/tmp/kivran-symbols-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~Scratch() {
        // The error code makes removal failures silent, so a destructor never throws.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

// Runs the program with the arguments; standard input is empty. A run that takes longer than 60 seconds
// is killed and reported as timed out.
Outcome RunProgram(const std::string& binary, const std::vector<std::string>& args,
                   const std::string& config) {
    Outcome o;
    int outPipe[2];
    int errPipe[2];
    // When creating a pipe fails, the function returns before fork with status -1 and the reason
    // in err.
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        o.err = "cannot create pipes";
        return o;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // Standard input comes from /dev/null, so a program that tries to read it gets end-of-file
        // at once instead of blocking the test.
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // The environment is changed only in the child, after the fork, so the test process keeps
        // its own settings. The offscreen platform lets Qt start without a display.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // When exec fails, the child exits with 127 without running the test process's cleanup.
        // That status then fails RanCleanly.
        _exit(127);
    }
    // The parent closes its copies of the write ends. Otherwise a read would never see end-of-file
    // once the child has exited.
    close(outPipe[1]);
    close(errPipe[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    // Both pipes are read until each reaches end-of-file. Draining both keeps the child from
    // blocking on a full standard-error pipe while the parent waits on standard output.
    int open = 2;
    while (open > 0) {
        // The time left is computed again on each pass, so all the poll waits together never go
        // beyond the 60-second deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            o.timedOut = true;
            // On timeout the child is killed, and the waitpid below reaps it, so no zombie is
            // left.
            kill(pid, SIGKILL);
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error flag also leads to a read. A read that returns 0 or fails then
            // closes that stream and counts it as finished.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    for (pollfd& f : fds) {
        if (f.fd >= 0) {
            close(f.fd);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its exit code. A signal gives 128 plus its number, so the SIGKILL sent
    // on timeout gives 137.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return o;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of the text are kept as they are, with no terminating zero added.
std::vector<unsigned char> ToBytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A copy of the program with the symbol files beside it, in folder/bin; its settings file is bin/Kivran.ini.
std::string CopyOfTheProgram(const std::string& folder) {
    // The copy lives in folder/bin, so the data files can sit in folder itself without being taken
    // for program files.
    const std::string program = folder + "/bin";
    fs::create_directories(program);
    fs::copy_file(kBinary, program + "/kivran");
    for (const auto& entry : fs::directory_iterator(kBinDir)) {
        // Only files ending in .SYM are copied; the compare is case-sensitive.
        if (entry.path().extension() == ".SYM") {
            fs::copy_file(entry.path(), program + "/" + entry.path().filename().string());
        }
    }
    // The helpers the symbol files include.
    fs::copy(kBinDir + "/lib", program + "/lib", fs::copy_options::recursive);
    return program;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        words.push_back(w);
    }
    return words;
}

// The --json output is one record per line: {"name": "...", "type": "...", "offset": N, ...}.
std::string JsonText(const std::string& line, const std::string& key) {
    // The value begins after the quote, the key, then quote, colon, space and quote, which is the
    // key's length plus 5. It ends at the next double quote. A missing key gives an empty string.
    size_t at = line.find("\"" + key + "\": \"");
    if (at == std::string::npos) {
        return std::string();
    }
    at += key.size() + 5;
    return line.substr(at, line.find('"', at) - at);
}

uint64_t JsonNumber(const std::string& line, const std::string& key) {
    size_t at = line.find("\"" + key + "\": ");
    // The number begins after the quote, the key, then quote, colon and space, which is the key's
    // length plus 4. A missing key gives 0.
    return at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + key.size() + 4, nullptr, 10);
}

// Splits the output of --dump-symbols --json into the rows and the records.
void Parse(const std::string& out, std::vector<Row>& rows, std::vector<Symbol>& symbols) {
    std::istringstream in(out);
    std::string line;
    bool json = false;
    while (std::getline(in, line)) {
        // A line holding only "[" or "[]" starts the JSON part. Every line after it is treated as
        // a record, and only lines that contain a name object are kept.
        if (line == "[" || line == "[]") {
            json = true;
            continue;
        }
        if (json) {
            if (line.find("{\"name\"") != std::string::npos) {
                symbols.push_back({JsonText(line, "name"), JsonText(line, "type"), JsonNumber(line, "offset"),
                                   JsonNumber(line, "count"), JsonNumber(line, "elementSize")});
            }
            continue;
        }
        // A dump row reads as address, name, cells. The address is dropped, and a line with fewer
        // than two words is skipped.
        std::vector<std::string> words = Words(line);
        if (words.size() >= 2) {
            rows.push_back({words[1], std::vector<std::string>(words.begin() + 2, words.end())});
        }
    }
}

// What one run of a symbol file over a data file showed.
struct Layout {
    Outcome outcome;
    std::vector<Row> rows;
    std::vector<Symbol> symbols;

    // The cells of the row with this name, joined by blanks; "(none)" when there is no such row.
    std::string Cells(const std::string& name) const {
        // The first row with that name wins.
        for (const Row& r : rows) {
            if (r.name == name) {
                std::string joined;
                for (const std::string& c : r.cells) {
                    joined += (joined.empty() ? "" : " ") + c;
                }
                return joined;
            }
        }
        return "(none)";
    }

    // The bytes of a byte array shown as text: the cells of the rows base[0], base[16], ...
    std::string Text(const std::string& base) const {
        std::string text;
        for (const Row& r : rows) {
            // Only rows named base[N] are kept: the first non-digit after the bracket must be the
            // last character. So base[16] is taken, while base[16].x and other bases are left out.
            if (r.name.compare(0, base.size() + 1, base + "[") == 0 &&
                r.name.find_first_not_of("0123456789", base.size() + 1) == r.name.size() - 1) {
                for (const std::string& c : r.cells) {
                    // Each cell is parsed as a hexadecimal byte, so the cells 48 69 give "Hi".
                    // Rows add to the text in output order.
                    text += static_cast<char>(std::strtoul(c.c_str(), nullptr, 16));
                }
            }
        }
        return text;
    }

    // Returns the first record with that name, or null. The pointer points into symbols, so it is
    // valid only while the Layout lives.
    const Symbol* Find(const std::string& name) const {
        for (const Symbol& s : symbols) {
            if (s.name == name) {
                return &s;
            }
        }
        return nullptr;
    }

    // The number of records whose name matches the pattern as a whole.
    size_t Count(const std::string& pattern) const {
        // regex_match must match the whole name, so "Block\[\d+\]" does not count Block[0].Image.
        std::regex re(pattern);
        return static_cast<size_t>(std::count_if(
            symbols.begin(), symbols.end(), [&](const Symbol& s) { return std::regex_match(s.name, re); }));
    }
};

Layout Lay(const std::string& symbolFile, const std::string& data, const std::string& config) {
    Layout l;
    // An empty symbol file leaves --symbols out, so the program chooses the symbol file itself.
    std::vector<std::string> args = {"--batch", "--lang", "en"};
    if (!symbolFile.empty()) {
        args.push_back("--symbols");
        args.push_back(symbolFile);
    }
    args.insert(args.end(), {"--dump-symbols", "--json", data});
    l.outcome = RunProgram(kBinary, args, config);
    Parse(l.outcome.out, l.rows, l.symbols);
    return l;
}

// The records tile the data from offset 0 to its last byte, without gaps or overlaps.
::testing::AssertionResult Tiles(const Layout& l, uint64_t size) {
    // The records are walked in output order, and each must begin where the previous one ended.
    // Records at 0 to 6 and 6 to 13 tile a 13-byte file; a next record at 14 fails with "starts at
    // 14, expected 13".
    uint64_t next = 0;
    for (const Symbol& s : l.symbols) {
        if (s.offset != next) {
            return ::testing::AssertionFailure()
                   << s.name << " starts at " << s.offset << ", expected " << next;
        }
        next = s.End();
    }
    // The end of the last record must equal the file size, so an empty record list tiles only an
    // empty file.
    if (next != size) {
        return ::testing::AssertionFailure() << "the symbols end at " << next << ", the data at " << size;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RanCleanly(const Layout& l) {
    if (l.outcome.timedOut) {
        return ::testing::AssertionFailure() << "the run did not end";
    }
    // Any text at all on standard error counts as a failure, even when the exit status is 0.
    if (l.outcome.status != 0 || !l.outcome.err.empty()) {
        return ::testing::AssertionFailure()
               << "exit status " << l.outcome.status << ", standard error: " << l.outcome.err;
    }
    return ::testing::AssertionSuccess();
}

// One sample file and what its symbol file must show of it.
struct Sample {
    // A bare symbol file name, looked up in the shared symbols folder.
    const char* symbolFile;
    // A file of the fixtures folder, or a path.
    std::string file;
    // Rows and their cells (hexadecimal, in the byte order of the symbol file).
    std::vector<std::pair<const char*, const char*>> cells;
    // Byte arrays and the text they hold.
    std::vector<std::pair<const char*, std::string>> texts;
    // Record name patterns and how many records match.
    std::vector<std::pair<const char*, size_t>> counts;
    // Records and their element counts.
    std::vector<std::pair<const char*, uint64_t>> elements;
    // How many bytes after a record can decide where it ends (a JPEG scan ends at the next marker, the
    // data of a streamed ZIP entry at its data descriptor).
    size_t lookahead = 0;
};

std::string FixturePath(const Sample& s) {
    // A name with no slash is taken from the fixtures folder, so kShare paths and /bin/true are
    // used as they are.
    return s.file.find('/') == std::string::npos ? kFixtures + "/" + s.file : s.file;
}

const std::vector<Sample>& Samples() {
    // The vector is built once, at first use, and registering the test instances also calls it. A
    // text built as std::string("comment", 8) or ("JFIF", 5) includes the string's terminating
    // zero, because the byte array in the file holds it too.
    static const std::vector<Sample> samples = {
        {"GIF.SYM",
         "anim.gif",
         {{"Header.Signature[0]", "47 49 46"},
          {"Header.Version[0]", "38 39 61"},
          {"Screen.Width", "0014"},
          {"Screen.Height", "000A"},
          {"Block[0].GraphicControl.BlockSize", "04"},
          {"Block[2].Image.Separator", "2C"},
          {"Block[2].Image.Width", "0014"},
          {"Block[2].Image.Height", "000A"},
          {"Block[2].SubBlock[0].Size", "2F"},
          {"Block[4].LocalColorTable[15].Blue", "00"},
          {"Block[5].Trailer", "3B"}},
         {{"Block[1].Application.Identifier", "NETSCAPE"}},
         {{"Block\\[\\d+\\](\\.Image|\\.Trailer)?", 6},
          {"Block\\[\\d+\\]\\.Image", 2},
          {"Block\\[\\d+\\]\\.GraphicControl", 2},
          {"Block\\[\\d+\\]\\.Terminator", 3}},
         {{"GlobalColorTable", 16}, {"Block[2].SubBlock[0].Data", 47}}},
        // The picture that "make run" opens.
        {"BMP.SYM",
         kShare + "/sample/sample.bmp",
         {{"FileHeader.Type[0]", "42 4D"},
          {"FileHeader.Size", "00000636"},
          {"FileHeader.OffBits", "00000036"},
          {"InfoHeader.Size", "00000028"},
          {"InfoHeader.Width", "00000020"},
          {"InfoHeader.Height", "00000010"},
          {"InfoHeader.BitCount", "0018"},
          {"InfoHeader.Compression", "00000000"}},
         {},
         {{"Palette", 0}, {"PixelRow", 1}},
         {{"PixelRow", 16}}},
        {"BMP.SYM",
         "palette4.bmp",
         {{"FileHeader.Type[0]", "42 4D"},
          {"FileHeader.OffBits", "00000076"},
          {"InfoHeader.Width", "00000014"},
          {"InfoHeader.Height", "0000000A"},
          {"InfoHeader.BitCount", "0004"},
          {"PixelRow[0].Padding[0]", "00 00"}},
         {},
         {},
         {{"Palette", 16}, {"PixelRow", 10}}},
        {"BMP.SYM",
         "palette8.bmp",
         {{"InfoHeader.Width", "00000006"}, {"InfoHeader.BitCount", "0008"}, {"Palette[255].Reserved", "00"}},
         {},
         {},
         {{"Palette", 256}, {"PixelRow", 40}}},
        {"BMP.SYM",
         "rle8.bmp",
         {{"InfoHeader.Compression", "00000001"}, {"InfoHeader.SizeImage", "000000F0"}},
         {},
         {},
         {{"Palette", 256}, {"ImageData", 240}}},
        {"BMP.SYM",
         "rgb24.bmp",
         {{"InfoHeader.Width", "0000000D"},
          {"InfoHeader.Height", "00000007"},
          {"InfoHeader.BitCount", "0018"},
          {"PixelRow[6].Padding[0]", "00"}},
         {},
         {{"Palette", 0}},
         {{"PixelRow", 7}}},
        {"BMP.SYM",
         "argb32.bmp",
         {{"InfoHeader.Size", "0000007C"},
          {"InfoHeader.Width", "00000005"},
          {"InfoHeader.Height", "00000003"},
          {"InfoHeader.BitCount", "0020"},
          {"InfoHeader.AlphaMask", "FF000000"}},
         {},
         {},
         {{"PixelRow", 3}}},
        {"PNG.SYM",
         "image.png",
         {{"Signature[0]", "89 50 4E 47 0D 0A 1A 0A"},
          {"Chunk[0].Length", "0000000D"},
          {"Chunk[0].IHDR.Width", "00000018"},
          {"Chunk[0].IHDR.Height", "0000000C"},
          {"Chunk[0].IHDR.BitDepth", "10"},
          {"Chunk[0].IHDR.ColorType", "02"},
          {"Chunk[1].gAMA", "0000B18F"},
          {"Chunk[3].Length", "0000004D"},
          {"Chunk[5].Length", "00000000"}},
         {{"Chunk[0].Type", "IHDR"},
          {"Chunk[2].Type", "cHRM"},
          {"Chunk[3].Type", "IDAT"},
          {"Chunk[4].tEXt.Keyword", std::string("comment", 8)},
          {"Chunk[4].tEXt.Text", "KIVRAN"},
          {"Chunk[5].Type", "IEND"}},
         {{"Chunk\\[\\d+\\]", 6}, {"Chunk\\[\\d+\\]\\.CRC", 6}},
         {{"Chunk[3].IDAT", 77}}},
        {"PNG.SYM",
         "palette.png",
         {{"Chunk[0].IHDR.ColorType", "03"}, {"Chunk[1].PLTE[0].Red", "FF"}, {"Chunk[1].PLTE[7].Blue", "FF"}},
         {{"Chunk[1].Type", "PLTE"}},
         {{"Chunk\\[\\d+\\]", 4}},
         {{"Chunk[1].PLTE", 8}, {"Chunk[2].IDAT", 35}}},
        {"JPG.SYM",
         "baseline.jpg",
         {{"Segment[0].SOI", "FFD8"},
          {"Segment[1].Marker", "FFE0"},
          {"Segment[1].APP0.Version", "0101"},
          {"Segment[4].Marker", "FFC0"},
          {"Segment[4].SOF0.Height", "0010"},
          {"Segment[4].SOF0.Width", "0018"},
          {"Segment[4].SOF0.Components", "03"},
          {"Segment[9].Marker", "FFDA"},
          {"Segment[10].EOI", "FFD9"}},
         {{"Segment[1].APP0.Identifier", std::string("JFIF", 5)}},
         {{"Segment\\[\\d+\\](\\.SOI|\\.EOI)?", 11},
          {"Segment\\[\\d+\\]\\.DHT", 4},
          {"Segment\\[\\d+\\]\\.DQT", 2},
          {"Segment\\[\\d+\\]\\.ScanData", 1}},
         {{"Segment[4].SOF0.Component", 3}, {"Segment[9].ScanData", 29}},
         2},
        {"JPG.SYM",
         "noise.jpg",
         {{"Segment[3].SOF0.Components", "01"}, {"Segment[7].EOI", "FFD9"}},
         {},
         {},
         {{"Segment[6].ScanData", 851}},
         2},
        {"JPG.SYM",
         "progressive.jpg",
         {{"Segment[4].Marker", "FFC2"}, {"Segment[4].SOF2.Width", "0018"}, {"Segment[25].EOI", "FFD9"}},
         {},
         {{"Segment\\[\\d+\\]\\.ScanData", 10}, {"Segment\\[\\d+\\]\\.SOS\\.Selection", 10}},
         {},
         2},
        {"WAV.SYM",
         "stereo16.wav",
         {{"Riff.ChunkSize", "000001B4"},
          {"Chunk[0].Format.FormatTag", "0001"},
          {"Chunk[0].Format.Channels", "0002"},
          {"Chunk[0].Format.SamplesPerSec", "00001F40"},
          {"Chunk[0].Format.BlockAlign", "0004"},
          {"Chunk[0].Format.BitsPerSample", "0010"},
          {"Chunk[1].Size", "00000190"}},
         {{"Riff.ChunkID", "RIFF"},
          {"Riff.Format", "WAVE"},
          {"Chunk[0].ID", "fmt "},
          {"Chunk[1].ID", "data"}},
         {{"Chunk\\[\\d+\\]", 2}},
         {{"Chunk[1].Samples", 200}}},
        {"WAV.SYM",
         "tagged.wav",
         {{"Chunk[0].Format.Channels", "0001"},
          {"Chunk[0].Format.SamplesPerSec", "00002B11"},
          {"Chunk[0].Format.BitsPerSample", "0008"},
          {"Chunk[1].Pad", "00"}},
         {{"Chunk[2].ID", "LIST"}},
         {{"Chunk\\[\\d+\\]", 3}},
         {{"Chunk[1].Samples", 51}, {"Chunk[2].LIST", 20}}},
        {"ZIP.SYM",
         "archive.zip",
         {{"LocalFile[0].Signature", "04034B50"},
          {"LocalFile[0].Compression", "0000"},
          {"LocalFile[1].Compression", "0008"},
          {"LocalFile[1].UncompressedSize", "00000400"},
          {"CentralDirectory[2].LocalHeaderOffset", "00000174"},
          {"EndOfCentralDirectory.TotalEntries", "0003"},
          {"EndOfCentralDirectory.CentralDirectoryOffset", "000001AF"}},
         {{"LocalFile[0].FileName", "hello.txt"},
          {"LocalFile[0].FileData", "Hello, KIVRAN!\n"},
          {"LocalFile[1].FileName", "data.bin"},
          {"LocalFile[2].FileName", "docs/readme.md"},
          {"CentralDirectory[0].FileName", "hello.txt"},
          {"CentralDirectory[2].FileName", "docs/readme.md"},
          {"EndOfCentralDirectory.Comment", "sample archive"}},
         {{"LocalFile\\[\\d+\\]", 3}, {"CentralDirectory\\[\\d+\\]", 3}, {"EndOfCentralDirectory", 1}},
         {}},
        {"ZIP.SYM",
         "streamed.zip",
         {{"LocalFile[0].Flags", "0008"},
          {"LocalFile[0].CompressedSize", "00000000"},
          {"LocalFile[0].DataDescriptor.CompressedSize", "0000000F"},
          {"LocalFile[2].DataDescriptor.Signature", "08074B50"}},
         {{"LocalFile[0].FileData", "Hello, KIVRAN!\n"}, {"LocalFile[2].FileName", "docs/readme.md"}},
         {{"LocalFile\\[\\d+\\]\\.DataDescriptor", 3}, {"CentralDirectory\\[\\d+\\]", 3}},
         {},
         16},
        {"ELF.SYM",
         "elf32.elf",
         {{"Header.Ident.Magic[0]", "7F 45 4C 46"},
          {"Header.Ident.Class", "01"},
          {"Header.Type", "0002"},
          {"Header.Machine", "0003"},
          {"Header.Entry", "08048054"},
          {"Header.PhNum", "0001"},
          {"Header.ShNum", "0006"},
          {"ProgramHeader[0].Type", "00000001"}},
         {},
         {{"\\.text", 1}, {"\\.data", 1}, {"\\.shstrtab", 1}},
         {{"ProgramHeader", 1}, {"SectionHeader", 6}, {".text", 9}}},
        {"ELF.SYM",
         "elf32be.elf",
         {{"Header.Ident.Data", "02"},
          {"Header.Machine", "0003"},
          {"Header.Entry", "08048054"},
          {"Header.ShOff", "00001124"},
          {"SectionHeader[1].Offset", "00000054"}},
         {},
         {{"\\.text", 1}, {"\\.data", 1}, {"\\.shstrtab", 1}},
         {{"ProgramHeader", 1}, {"SectionHeader", 6}, {".text", 9}}},
    };
    // Every parameter index of the suite below is a position in this list.
    return samples;
}

class SymbolFileTest : public ::testing::TestWithParam<size_t> {
protected:
    // Each test instance gets its own folder, which serves both as the configuration home and as
    // the place for the cut-off files.
    Scratch scratch;
};

TEST_P(SymbolFileTest, ShowsTheKeyFieldsAndTilesTheFile) {
    const Sample& sample = Samples()[GetParam()];
    const std::string data = FixturePath(sample);
    Layout l = Lay(kShare + "/symbols/" + sample.symbolFile, data, scratch.path);
    // Stops early, because the checks of fields and counts below would mean little after a failed
    // run.
    ASSERT_TRUE(RanCleanly(l)) << sample.file;
    ASSERT_FALSE(l.symbols.empty()) << sample.file;
    EXPECT_TRUE(Tiles(l, ReadBytes(data).size())) << sample.file;
    for (const auto& [name, cells] : sample.cells) {
        EXPECT_EQ(l.Cells(name), cells) << sample.file << " " << name;
    }
    for (const auto& [name, text] : sample.texts) {
        EXPECT_EQ(l.Text(name), text) << sample.file << " " << name;
    }
    for (const auto& [pattern, count] : sample.counts) {
        EXPECT_EQ(l.Count(pattern), count) << sample.file << " " << pattern;
    }
    for (const auto& [name, count] : sample.elements) {
        const Symbol* s = l.Find(name);
        // ASSERT rather than EXPECT, so a missing record ends the test before the null pointer is
        // used.
        ASSERT_NE(s, nullptr) << sample.file << " " << name;
        EXPECT_EQ(s->count, count) << sample.file << " " << name;
    }
}

// Cut-off copies (60 % of the bytes, and a few other lengths) run to the end without an error and their
// symbols still end exactly at the last byte; the records that lie wholly before the cut in the complete
// file are unchanged.
TEST_P(SymbolFileTest, CutOffCopiesStillRunAndTile) {
    const Sample& sample = Samples()[GetParam()];
    const std::string data = FixturePath(sample);
    const std::string symbolFile = kShare + "/symbols/" + sample.symbolFile;
    const std::vector<unsigned char> bytes = ReadBytes(data);
    // The complete file is laid out first. Its records are the reference for what a cut-off copy
    // must keep.
    Layout full = Lay(symbolFile, data, scratch.path);
    ASSERT_TRUE(RanCleanly(full));
    const std::string extension = fs::path(data).extension().string();
    // A 1000-byte file is cut to 600, 250, 999, 20 and 3 bytes.
    for (size_t cut : {bytes.size() * 6 / 10, bytes.size() / 4, bytes.size() - 1, size_t(20), size_t(3)}) {
        // The cut-off copy keeps the sample's extension and is written over again for each length.
        const std::string path = scratch.path + "/cut" + extension;
        WriteBytes(path, std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        Layout l = Lay(symbolFile, path, scratch.path);
        ASSERT_TRUE(RanCleanly(l)) << sample.file << " cut to " << cut;
        // Very short copies need only run cleanly. From 64 bytes on, they must still give records
        // that tile exactly the bytes that remain.
        if (cut >= 64) {
            ASSERT_FALSE(l.symbols.empty()) << sample.file << " cut to " << cut;
            EXPECT_TRUE(Tiles(l, cut)) << sample.file << " cut to " << cut;
        }
        // An ELF file names its sections in a table at its end: cut off, only the header and program
        // headers keep their layout.
        const size_t stable = std::string(sample.symbolFile) == "ELF.SYM" ? 2 : full.symbols.size();
        for (size_t k = 0;
             k < full.symbols.size() && k < stable && full.symbols[k].End() + sample.lookahead <= cut; ++k) {
            // The cut-off run must have at least as many records as the prefix that is being
            // compared.
            ASSERT_LT(k, l.symbols.size()) << sample.file << " cut to " << cut;
            EXPECT_EQ(l.symbols[k].name, full.symbols[k].name) << sample.file << " cut to " << cut;
            EXPECT_EQ(l.symbols[k].End(), full.symbols[k].End()) << sample.file << " cut to " << cut;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SymbolFileTest, ::testing::Range<size_t>(0, Samples().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // Test names come from the file name with every non-alphanumeric
                             // character replaced, so anim.gif becomes anim_gif and sample.bmp
                             // becomes sample_bmp.
                             std::string name = fs::path(Samples()[info.param].file).filename().string();
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !isalnum(c); }, '_');
                             return name;
                         });

// The machine's own /bin/true: the header fields as the file holds them, one program header record
// per entry, the section header table with every entry, sections under their names.
TEST(SymbolFileElf, SystemBinary) {
    const std::string binary = "/bin/true";
    const std::vector<unsigned char> bytes = ReadBytes(binary);
    ASSERT_GE(bytes.size(), 64u);
    // Byte 4 of the ELF identification is the class, where 2 means 64-bit, and byte 5 is the data
    // encoding, where 1 means little-endian. The offsets below are those of the 64-bit header.
    if (bytes[4] != 2 || bytes[5] != 1) {
        GTEST_SKIP() << "the checks below read a 64-bit little-endian system binary";
    }
    // Reads a little-endian field from its highest byte down, so the bytes 34 12 give "1234", the
    // form the dump shows.
    auto hex = [&](size_t at, size_t width) {
        std::string text;
        for (size_t i = width; i-- > 0;) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", bytes[at + i]);
            text += digits;
        }
        return text;
    };
    // The same little-endian read, as a number: 34 12 gives 0x1234.
    auto number = [&](size_t at, size_t width) {
        uint64_t v = 0;
        for (size_t i = width; i-- > 0;) {
            v = (v << 8) | bytes[at + i];
        }
        return v;
    };
    Scratch scratch;
    Layout l = Lay(kShare + "/symbols/ELF.SYM", binary, scratch.path);
    ASSERT_TRUE(RanCleanly(l));
    EXPECT_TRUE(Tiles(l, bytes.size()));
    EXPECT_EQ(l.Cells("Header.Ident.Class"), "02");
    // 0x12 is the machine field, 0x18 the entry point and 0x38 the number of program headers.
    EXPECT_EQ(l.Cells("Header.Machine"), hex(0x12, 2));
    EXPECT_EQ(l.Cells("Header.Entry"), hex(0x18, 8));
    EXPECT_EQ(l.Cells("Header.PhNum"), hex(0x38, 2));
    const Symbol* ph = l.Find("ProgramHeader");
    ASSERT_NE(ph, nullptr);
    // 0x20 holds the offset of the program header table. Each of its 56-byte entries is one
    // element of the record.
    EXPECT_EQ(ph->offset, number(0x20, 8));
    EXPECT_EQ(ph->count, number(0x38, 2));
    EXPECT_EQ(ph->elementSize, 56u);
    const Symbol* sh = l.Find("SectionHeader");
    ASSERT_NE(sh, nullptr);
    // 0x28 holds the offset of the section header table and 0x3C the number of its entries.
    EXPECT_EQ(sh->offset, number(0x28, 8));
    EXPECT_EQ(sh->count, number(0x3C, 2));
    // The type field is the first 4 bytes of the first program header.
    EXPECT_EQ(l.Cells("ProgramHeader[0].Type"), hex(number(0x20, 8), 4));
    EXPECT_EQ(l.Count("\\.text"), 1u);
    EXPECT_EQ(l.Count("\\.shstrtab"), 1u);
    // The string table of the section names sits where its section header says.
    const uint64_t names = number(0x28, 8) + number(0x3E, 2) * 64;
    const Symbol* shstrtab = l.Find(".shstrtab");
    ASSERT_NE(shstrtab, nullptr);
    // Inside a 64-bit section header, the file offset is at 24 and the size at 32, and the record
    // must use both as they are.
    EXPECT_EQ(shstrtab->offset, number(names + 24, 8));
    EXPECT_EQ(shstrtab->count, number(names + 32, 8));
}

// The program finds the symbol file of a data file by its extension in its own folder, whatever the case
// of the names: photo.gif runs GIF.SYM, picture.JPEG runs JPEG.SYM (which includes JPG.SYM). A file
// without an extension or with an extension that has no symbol file gets the symbol file of the format its
// bytes show, unless the setting DetectFormat is 0; then it gets no symbols. The build puts the symbol
// files and the help pages beside the program.
TEST(SymbolFileLookup, ByExtensionBesideTheProgram) {
    // The build folder must hold these files, because the program searches for symbol files in its
    // own folder.
    for (const char* name : {"GIF.SYM", "BMP.SYM", "PNG.SYM", "JPG.SYM", "JPEG.SYM", "WAV.SYM", "ZIP.SYM",
                             "ELF.SYM", "SO.SYM", "MacroHelp.html", "UserGuide.html"}) {
        EXPECT_TRUE(fs::exists(kBinDir + "/" + name)) << name << " is not beside the program";
    }
    Scratch scratch;
    const std::string program = CopyOfTheProgram(scratch.path);
    fs::copy_file(kFixtures + "/anim.gif", scratch.path + "/photo.gif");
    fs::copy_file(kFixtures + "/baseline.jpg", scratch.path + "/picture.JPEG");
    // README and anim.txt hold GIF bytes under names whose extension leads to no symbol file, so
    // only the content can pick GIF.SYM.
    fs::copy_file(kFixtures + "/anim.gif", scratch.path + "/README");
    fs::copy_file(kFixtures + "/anim.gif", scratch.path + "/anim.txt");

    // --symbols is left out, so the program's own lookup picks the symbol file.
    auto lay = [&](const std::string& data) {
        Layout l;
        l.outcome = RunProgram(program + "/kivran",
                               {"--batch", "--lang", "en", "--dump-symbols", "--json", data}, scratch.path);
        Parse(l.outcome.out, l.rows, l.symbols);
        return l;
    };
    Layout gif = lay(scratch.path + "/photo.gif");
    ASSERT_TRUE(RanCleanly(gif));
    EXPECT_EQ(gif.Cells("Screen.Width"), "0014");
    EXPECT_TRUE(Tiles(gif, ReadBytes(kFixtures + "/anim.gif").size()));
    Layout jpeg = lay(scratch.path + "/picture.JPEG");
    ASSERT_TRUE(RanCleanly(jpeg));
    EXPECT_EQ(jpeg.Cells("Segment[4].SOF0.Width"), "0018");
    for (const char* plain : {"/README", "/anim.txt"}) {
        Layout byContent = lay(scratch.path + plain);
        ASSERT_TRUE(RanCleanly(byContent)) << plain;
        EXPECT_EQ(byContent.Cells("Screen.Width"), "0014") << plain;
        EXPECT_TRUE(Tiles(byContent, ReadBytes(kFixtures + "/anim.gif").size())) << plain;
    }
    // The copy's folder can be written, so its Kivran.ini beside the program is the settings file
    // that the runs read.
    WriteBytes(program + "/Kivran.ini", ToBytes("[Option]\nDetectFormat=0\n"));
    for (const char* plain : {"/README", "/anim.txt"}) {
        Layout none = lay(scratch.path + plain);
        ASSERT_TRUE(RanCleanly(none)) << plain;
        EXPECT_TRUE(none.symbols.empty()) << plain;
        // With no symbols, the JSON part is still printed, as an empty list.
        EXPECT_NE(none.outcome.out.find("[]"), std::string::npos) << plain;
    }
}

// Files whose extension has no symbol file, laid out by the format their bytes show: a Java archive and a
// word-processor document are ZIP archives (made by Python's zipfile), a library named libc.so.6 and a
// program without an extension are ELF files. --no-symbols runs nothing, and with the setting DetectFormat
// 0 nothing is detected.
TEST(SymbolFileLookup, ByContentWhenTheExtensionSaysNothing) {
    Scratch scratch;
    const std::string program = CopyOfTheProgram(scratch.path);
    struct Case {
        std::string source;
        std::string name;
        std::string firstSymbol;
    };
    const std::vector<Case> cases = {
        {kFixtures + "/archive.zip", "some.jar", "LocalFile[0]"},
        {kFixtures + "/archive.zip", "letter.docx", "LocalFile[0]"},
        {kFixtures + "/streamed.zip", "wheel.whl", "LocalFile[0]"},
        {"/bin/true", "libc.so.6", "Header"},
        {"/bin/true", "program", "Header"},
    };
    // --dump-symbols is not passed here, so only the JSON records are parsed.
    auto run = [&](const std::string& data, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--batch", "--lang", "en", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(data);
        Layout l;
        l.outcome = RunProgram(program + "/kivran", args, scratch.path);
        Parse(l.outcome.out, l.rows, l.symbols);
        return l;
    };
    for (const Case& c : cases) {
        const std::string data = scratch.path + "/" + c.name;
        // The data files stay in place after this loop, and the DetectFormat loop below runs over
        // the same copies.
        fs::copy_file(c.source, data);
        Layout l = run(data, {});
        ASSERT_TRUE(RanCleanly(l)) << c.name;
        ASSERT_FALSE(l.symbols.empty()) << c.name;
        EXPECT_EQ(l.symbols.front().name, c.firstSymbol) << c.name;
        EXPECT_TRUE(Tiles(l, ReadBytes(data).size())) << c.name;
        // The same file with --no-symbols must run without errors and give no records, even though
        // its content was detected a moment ago.
        Layout none = run(data, {"--no-symbols"});
        ASSERT_TRUE(RanCleanly(none)) << c.name;
        EXPECT_TRUE(none.symbols.empty()) << c.name;
    }
    // The setting is written only after every case has passed with detection on, so each file is
    // checked both ways.
    WriteBytes(program + "/Kivran.ini", ToBytes("[Option]\nDetectFormat=0\n"));
    for (const Case& c : cases) {
        Layout off = run(scratch.path + "/" + c.name, {});
        ASSERT_TRUE(RanCleanly(off)) << c.name;
        EXPECT_TRUE(off.symbols.empty()) << c.name;
    }
}

// The language reference names every data function, every built-in function and every error text, and
// both help pages are complete HTML documents.
TEST(HelpPages, ReferenceIsComplete) {
    auto read = [](const std::string& path) {
        std::vector<unsigned char> b = ReadBytes(path);
        return std::string(b.begin(), b.end());
    };
    const std::string reference = read(kShare + "/help/MacroHelp.html");
    const std::string guide = read(kShare + "/help/UserGuide.html");
    // Both pages must have a doctype at the top and a closing html tag.
    for (const std::string* page : {&reference, &guide}) {
        EXPECT_NE(page->find("<!DOCTYPE html>"), std::string::npos);
        EXPECT_NE(page->find("</html>"), std::string::npos);
    }
    for (const char* function : {"GetCurrentByte(",
                                 "GetCurrentWord(",
                                 "GetCurrentDword(",
                                 "GetByte(",
                                 "GetWord(",
                                 "GetDword(",
                                 "GetCurrentOffset(",
                                 "GetFileSize(",
                                 "FindByte(",
                                 "FindWord(",
                                 "FindDword(",
                                 "FindByteOffset(",
                                 "FindWordOffset(",
                                 "FindDwordOffset(",
                                 "MessageBox(",
                                 "Insert(",
                                 "Write(",
                                 "Delete(",
                                 "Add(",
                                 "InputData(",
                                 "GetStringByte(",
                                 "FStrCmp(",
                                 "DeleteSymbol(",
                                 "Copy(",
                                 "Paste(",
                                 "GetCursorOffset(",
                                 "GetLanguage(",
                                 "SetMark(",
                                 "CodeSection(",
                                 "strlen(",
                                 "sizeof(",
                                 "strupr(",
                                 "strlwr(",
                                 "tostr(",
                                 "tohex(",
                                 "max(",
                                 "min(",
                                 "abs("}) {
        // Each function must appear at the start of a code element, so a mention elsewhere in the
        // prose does not count.
        EXPECT_NE(reference.find(std::string("<code>") + function), std::string::npos) << function;
    }
    for (const char* error : {"Unknown function",
                              "Illegal operator use",
                              "Devide by zero",
                              "Unmatched parenthesis",
                              "Unknown or read-only variable",
                              "Illegal convertion",
                              "Missing &quot;",
                              "Illegal parameter type",
                              "Missing ;(eob)",
                              "Cannot register variable",
                              "Illegal expression",
                              "No parenthesis",
                              "Cannot registe typedef",
                              "Illegal #",
                              "Cannot find file",
                              "Illegal declaration in struct",
                              "Cannot regist struct member",
                              "Cannot regist struct",
                              "Illegal character",
                              "Illegal pointer use",
                              "Illegal string constant",
                              "Reached maximun loop",
                              "cannot read file",
                              "Illegal Function Call",
                              "Illegal parameter number",
                              "Return Type Mismatch",
                              "Illegal Function Prototype",
                              "Fail to Register Function",
                              "Prototype and Function Mismatch",
                              "Illegal Function Declare",
                              "Unreachable statemant",
                              "Over string length",
                              "Unknown error"}) {
        // Each error text must fill a whole table cell exactly. The quote in one message is
        // written as the HTML entity &quot;, because the check searches the raw page.
        EXPECT_NE(reference.find(std::string("<td>") + error + "</td>"), std::string::npos) << error;
    }
}

} // namespace
