// LISTER: pick a stock, read the printer codes, wait for the printer, print
// the stock's history, and show the picker again on the next stock.
#include "lister/lister.h"

#include <string>

#include "common/picker.h"
#include "common/stockdb.h"
#include "common/winlayer.h"
#include "lister/report.h"
#include "platform/printer.h"

namespace lister {
namespace {

// The program's state between reports.
struct ListerState {
    int LastPick = 0;           // stock picked last; 0 at start
    ReportCodes codes;          // from default.dat, read anew for each report
    kit::SaveBuffer messageBuffer;
};

ListerState& State() {
    static ListerState s;
    return s;
}

constexpr int kMessageWindow = 2;
constexpr int kMessageBufferCells = 361;

// Opens the framed message window over the picker: red on grey frame,
// yellow on blue inside. The caller prints into it and closes it.
void OpenMessageWindow(const HandoverBlock& b) {
    ListerState& s = State();
    s.messageBuffer.assign(kMessageBufferCells, 0);
    WinOpen(19, 9, 60, 15, 181, Attr(b, 4, 7), "", s.messageBuffer, kMessageWindow);
    WinColor(kMessageWindow, Attr(b, 14, 1));
    WinClear(kMessageWindow);
}

// Returns true when the printer reports ready; until then the user is asked
// to put it right, once per key. Esc gives up: false, the report is abandoned.
bool CheckPrinter(const HandoverBlock& b) {
    while (plat::PrinterStatus(1) != 0) {
        Beep();
        OpenMessageWindow(b);
        int ink = Attr(b, 14, 1);
        WinPrint(kMessageWindow, 3, 1, ink, "YOUR PRINTER ON LPT1 IS NOT READY");
        WinPrint(kMessageWindow, 3, 3, ink, "PLEASE CORRECT AND PRESS ANY KEY.");
        WinPrint(kMessageWindow, 3, 4, ink, "(ESC: BACK TO THE STOCK LIST)");
        int key = KeyWait();
        WinClose(kMessageWindow);
        if (key == kKeyEsc) return false;
    }
    return true;
}

// How long a report may take before LISTER says that it is printing and
// lets the user stop it, and how often it then looks at the keyboard.
constexpr int kMomentMs = 500;
constexpr int kKeyCheckMs = 20;
constexpr int kNoticeWindow = 3;
constexpr int kNoticeBufferCells = (26 + 1) * (5 + 1);

enum class SendResult { Done, Failed, Abandoned };

// Sends the report. A printer or print command that takes longer than a
// moment gets a small notice, and Esc then abandons the report and ends the
// command. A quick job never looks at the keyboard, so no key is taken from
// the picker that follows.
SendResult SendReport(const HandoverBlock& b, const std::string& bytes) {
    if (!plat::PrinterStart(bytes)) return SendResult::Failed;
    plat::PrintState st = plat::PrinterPump(kMomentMs);
    if (st == plat::PrintState::Done) return SendResult::Done;
    if (st == plat::PrintState::Failed) return SendResult::Failed;

    kit::SaveBuffer buffer(kNoticeBufferCells, 0);
    WinOpen(28, 10, 53, 14, 5 + 16 + 32, Attr(b, 4, 7), "", buffer, kNoticeWindow);
    WinColor(kNoticeWindow, Attr(b, 14, 1));
    WinClear(kNoticeWindow);
    WinPrintCentered(kNoticeWindow, 0, Attr(b, 14, 1), "PRINTING");
    WinPrintCentered(kNoticeWindow, 2, Attr(b, 14, 1), "ESC STOPS THE REPORT");
    SendResult result = SendResult::Done;
    for (;;) {
        st = plat::PrinterPump(kKeyCheckMs);
        if (st != plat::PrintState::Running) {
            result = st == plat::PrintState::Done ? SendResult::Done : SendResult::Failed;
            break;
        }
        int key = 0;
        KeyPoll(key);
        if (key == kKeyEsc) {
            plat::PrinterAbandon();
            result = SendResult::Abandoned;
            break;
        }
    }
    WinClose(kNoticeWindow);
    return result;
}

// A failure the user has to know about before the picker comes back: two
// lines of text, then a key.
void ShowFailure(const HandoverBlock& b, const char* line1, const char* line2) {
    Beep();
    OpenMessageWindow(b);
    int ink = Attr(b, 14, 1);
    WinPrint(kMessageWindow, 3, 0, ink, line1);
    if (*line2) WinPrint(kMessageWindow, 3, 1, ink, line2);
    WinPrint(kMessageWindow, 3, 3, ink, "PRESS ANY KEY TO CONTINUE.");
    KeyWait();
    WinClose(kMessageWindow);
}

std::string Grouped(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string SentLine(const std::string& stock, std::size_t bytes, int pages, bool stopped,
                     const std::string& where) {
    std::string text = stock + ": ";
    if (stopped) text += "REPORT STOPPED, PART OF " + Grouped(bytes) + " BYTES SENT TO ";
    else text += Grouped(bytes) + " BYTES, " + std::to_string(pages) + (pages == 1 ? " PAGE" : " PAGES") + " SENT TO ";
    // A long path or command loses its middle, so that both its start and
    // its end (the file's name) stay in sight.
    const std::size_t room = text.size() + 10 < kit::kCols ? kit::kCols - 2 - text.size() : 8;
    if (where.size() <= room) {
        text += where;
    } else {
        const std::size_t tail = (room - 3) / 2, head = room - 3 - tail;
        text += where.substr(0, head) + "..." + where.substr(where.size() - tail);
    }
    return text;
}

namespace {

// The status row under the picker: what the last report did, until the next.
void ShowStatusRow(const HandoverBlock& b, const std::string& text) {
    std::string row = " " + text;
    row.resize(kit::kCols, ' ');
    ScreenWrite(1, kit::kRows, Attr(b, 0, 7), row);
}

int Pages(const std::string& bytes) {
    int pages = 0;
    for (char c : bytes) pages += c == '\f' ? 1 : 0;
    return pages;
}

}  // namespace

Handoff Run(HandoverBlock& block) {
    ListerState& s = State();
    s.LastPick = 0;
    FrameState frame;
    if (std::optional<Handoff> early = StartUp(Program::Lister, block, frame)) return *early;

    // LISTER holds no file open while the picker shows: default.dat and the
    // stock files are opened and closed within each report.
    PickerSetup picker{kListerPickerTitle, kListerPickerHelp, &s.LastPick, false, nullptr};
    for (;;) {
        PickResult pick = StockPicker(block, picker);
        if (pick.handoff) return *pick.handoff;

        switch (ReadPrinterCodes(s.codes)) {
        case CodesError::Missing:
            ShowFailure(block, "DEFAULT.DAT IS MISSING", "");
            continue;
        case CodesError::Malformed:
            ShowFailure(block, "DEFAULT.DAT NEEDS 30 CODES,", "EACH A NUMBER FROM 0 TO 255");
            continue;
        case CodesError::NotAFile:
            ShowFailure(block, "DEFAULT.DAT IS NOT A REGULAR FILE", "");
            continue;
        case CodesError::Unreadable:
            ShowFailure(block, "DEFAULT.DAT CANNOT BE READ", "");
            continue;
        case CodesError::None:
            break;
        }

        WinResetAll();   // the picker stays on the screen
        if (!CheckPrinter(block)) continue;
        ReportData data;
        if (!ReadReportData(block, pick.stock, data)) {
            ShowFailure(block, "STOCK DATA FILES ARE MISSING", "OR TOO SHORT FOR THIS STOCK");
            continue;
        }
        const std::string bytes = FormatReport(data, s.codes);
        const std::string where = plat::PrinterWhere();
        const std::string name = stockdb::ListedName(data.header.name);
        switch (SendReport(block, bytes)) {
        case SendResult::Done:
            ShowStatusRow(block, SentLine(name, bytes.size(), Pages(bytes), false, where));
            break;
        case SendResult::Abandoned:
            ShowStatusRow(block, SentLine(name, bytes.size(), Pages(bytes), true, where));
            break;
        case SendResult::Failed:
            ShowStatusRow(block, "");
            ShowFailure(block, "THE PRINTER FAILED DURING THE REPORT", "");
            break;
        }
    }
}

}  // namespace lister
