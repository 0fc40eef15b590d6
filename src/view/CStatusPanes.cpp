/*
 * Fills the status bar and the numeric bar. ShowMode clears the first four panes and sets the
 * source text, plus in file mode the DIRECT, VIEW and INS markers, each in its own colours. The
 * other Show methods set the size, address, undo and character set panes. ShowNumeric decodes up
 * to 8 bytes at the cursor as 16- and 32-bit signed and unsigned values, a float and a double.
 * SizeText and AddressText are static, so they format text without any bar.
 */
#include "view/CStatusPanes.h"

#include "data/AddressFormat.h"
#include "data/CDataStore.h"
#include "data/ValueFormat.h"
#include "view/CColorStsBar.h"

#include <cstring>

CStatusPanes::CStatusPanes(CColorStsBar& status, CColorStsBar& numeric) : status(status), numeric(numeric) {}

void CStatusPanes::ShowMode(int source, int accessFlags, int insert) {
    const uint32_t def = CColorStsBar::kDefaultColor;
    // Clears the source, memory, view and insert panes so no text of the previous mode remains.
    for (int i = 0; i < 4; ++i) {
        status.SetPaneText(i, QString());
    }
    switch (source) {
    // Only file mode shows the access and insert markers; each absent marker gets the default
    // colours.
    case 0:
        status.SetPaneText(kPaneSource, "FILE");
        status.SetPaneColors(kPaneSource, def, def);
        if (accessFlags & CDataStore::kAccessDirect) {
            status.SetPaneText(kPaneMemory, "DIRECT");
            status.SetPaneColors(kPaneMemory, 0xFFFFFF, 0x0000FF);
        } else {
            status.SetPaneColors(kPaneMemory, def, def);
        }
        if (accessFlags & CDataStore::kAccessView) {
            status.SetPaneText(kPaneView, "VIEW");
            status.SetPaneColors(kPaneView, 0xFFFFFF, 0x0000FF);
        } else {
            status.SetPaneColors(kPaneView, def, def);
        }
        if (insert) {
            status.SetPaneText(kPaneInsert, "INS");
            status.SetPaneColors(kPaneInsert, 0x000000, 0x00FF00);
        } else {
            status.SetPaneColors(kPaneInsert, def, def);
        }
        break;
    case 1:
        status.SetPaneText(kPaneSource, "DLL");
        status.SetPaneColors(kPaneSource, 0xFFFFFF, 0xFF00FF);
        break;
    case 2:
        status.SetPaneText(kPaneSource, "MMF");
        status.SetPaneColors(kPaneSource, 0x000000, 0x00FFFF);
        break;
    // Process mode uses CDataStore's constant rather than a literal.
    case CDataStore::kModeProcess:
        status.SetPaneText(kPaneSource, "PROC");
        status.SetPaneColors(kPaneSource, 0xFFFFFF, 0x008000);
        break;
    // An unknown source, such as -1, leaves the four cleared panes empty.
    default:
        break;
    }
}

QString CStatusPanes::SizeText(int64_t size) {
    if (size < 0) {
        return QString();
    }
    QString digits = QString::number(size);
    // Commas are inserted counting from the right: 1234567 becomes 1234,567 and then 1,234,567
    // bytes. With three digits or fewer the loop never runs, so 999 stays 999 bytes.
    for (int i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, ',');
    }
    return digits + " bytes";
}

void CStatusPanes::ShowSize(int64_t size) {
    status.SetPaneText(kPaneSize, SizeText(size));
}

QString CStatusPanes::AddressText(uint64_t cursor, int decimalAddress) {
    // Offsets of 4 GiB and more get the digits they need; the pane widens to its text.
    if (decimalAddress) {
        return QString::fromStdString(FormatAddress(cursor, 0, 1));
    }
    return QString::fromStdString("0x" + FormatAddress(cursor, 8, 0));
}

void CStatusPanes::ShowAddress(uint64_t cursor, int decimalAddress) {
    status.SetPaneText(kPaneAddress, AddressText(cursor, decimalAddress));
}

void CStatusPanes::ShowNumeric(const unsigned char* bytes, uint64_t count, int littleEndian, int floatWidth,
                               int floatPrecision) {
    // Each value is read little-endian after the bytes are reversed for big-endian data.
    auto value = [&](int n) {
        // The zeroed 8-byte buffer lets one lambda serve 2-, 4- and 8-byte values. For example,
        // big-endian bytes 12 34 are reversed to 34 12 before the copy, giving 0x1234.
        unsigned char v[8] = {0};
        std::memcpy(v, bytes, static_cast<size_t>(n));
        if (!littleEndian) {
            ReverseBytes(static_cast<size_t>(n), v);
        }
        uint64_t u = 0;
        std::memcpy(&u, v, static_cast<size_t>(n));
        return u;
    };
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    QString texts[6];
    // Values longer than the bytes available keep empty text: a count of 3 fills only S and US.
    if (count >= 2) {
        const uint16_t v = static_cast<uint16_t>(value(2));
        // The fixed widths fit the widest values: -32768 is 6 characters, 65535 is 5, -2147483648
        // is 11 and 4294967295 is 10.
        texts[0] = "S : " + text(FormatSignedFixed(static_cast<int16_t>(v), 6));
        texts[1] = "US : " + text(FormatUnsignedFixed(v, 5));
    }
    if (count >= 4) {
        const uint32_t v = static_cast<uint32_t>(value(4));
        texts[2] = "L : " + text(FormatSignedFixed(static_cast<int32_t>(v), 11));
        texts[3] = "UL : " + text(FormatUnsignedFixed(v, 10));
        float f = 0;
        // The float and the double reuse the integer bits through memcpy, not a numeric
        // conversion.
        std::memcpy(&f, &v, 4);
        texts[4] = "F : " + text(FormatReal(f, floatWidth, floatPrecision));
    }
    if (count >= 8) {
        const uint64_t v = value(8);
        double d = 0;
        std::memcpy(&d, &v, 8);
        texts[5] = "D : " + text(FormatReal(d, floatWidth, floatPrecision));
    }
    for (int i = 0; i < 6; ++i) {
        numeric.SetPaneText(i, texts[i]);
    }
}

void CStatusPanes::ShowUndo(double percent, bool red) {
    // The percentage is rounded to a whole number, so 42.6 shows as " 43% ".
    status.SetPaneText(kPaneUndo, QString::asprintf(" %0.0lf%% ", percent));
    if (red) {
        status.SetPaneColors(kPaneUndo, 0xFFFFFF, 0x0000FF);
    } else {
        status.SetPaneColors(kPaneUndo, CColorStsBar::kDefaultColor, CColorStsBar::kDefaultColor);
    }
}

void CStatusPanes::ShowCharSet(int charSet, int language) {
    // Character set 1 shows Unicode. Otherwise language 1 shows ASCII and any other language shows
    // Shift-JIS.
    status.SetPaneText(kPaneCharSet, charSet == 1 ? "Unicode" : (language == 1 ? "ASCII" : "Shift-JIS"));
}
