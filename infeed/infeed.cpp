// INFEED's driver: the quote file is chosen and read, the posting date is
// confirmed when the lines carry no date, the lines are listed, the mask is
// built when there is none, and the posting pass runs. The screens return
// where the run goes next; the run's state machine is RunImport's loop.
#include "infeed/infeed.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/datedialog.h"
#include "common/winlayer.h"
#include "infeed/delimited.h"
#include "infeed/filelist.h"
#include "infeed/import.h"

namespace infeed {
namespace {

ImportState& State() {
    static ImportState s;
    return s;
}

void CloseFiles(ImportState& s) {
    stockdb::CloseRecords(s.hdr);
    stockdb::CloseRecords(s.dat);
}

// Every import that reached the posting pass ends here, whichever way it
// leaves: its days are written together, and the user sees what was posted.
void FinishImport(ImportState& s) {
    if (!s.summary.passRan) return;
    CommitImport(s);
    ShowImportSummary(s);
}

Handoff EndImport(ImportState& s) {
    CloseFiles(s);
    return ReturnToMenuInfeed(*s.block, true, false);
}

// A message about the stock files before anything is shown; a key goes back
// to the menu.
Handoff StockFilesFailure(ImportState& s) {
    CloseFiles(s);
    kit::SaveBuffer buffer = WindowBuffer(15, 9, 65, 15);
    WinOpen(15, 9, 65, 15, 4, 78, "STOCK FILES", buffer, kDialogWindow);
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
    Beep();
    WinPrint(kDialogWindow, 1, 1, 79, "STOCK.HDR OR STOCK.DAT CANNOT BE OPENED");
    WinPrint(kDialogWindow, 1, 2, 79, "FOR WRITING. NOTHING CAN BE IMPORTED.");
    WinPrint(kDialogWindow, 1, 4, 79, "Press any key to return to the main menu.");
    KeyWait();
    return ReturnToMenuInfeed(*s.block, false, false);
}

constexpr int kMessageCol = 22;

void SelectionMessage(const char* text) {
    Beep();
    WinClearArea(kMainWindow, kMessageCol, 4, 58, 4);
    WinPrint(kMainWindow, kMessageCol, 4, 193, text);
}

// A file longer than INFEED reads: the user is told before anything else.
void ShowFileCut(ImportState& s) {
    Beep();
    s.dialogBuffer = WindowBuffer(15, 9, 65, 15);
    WinOpen(15, 9, 65, 15, 4, 78, "LONG FILE", s.dialogBuffer, kDialogWindow);
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
    WinPrint(kDialogWindow, 1, 0, 79, "The file has more than " + std::to_string(kMaxImportLines) + " lines.");
    WinPrint(kDialogWindow, 1, 1, 79, "Its first " + std::to_string(s.ImportLines.size()) + " lines were read;");
    WinPrint(kDialogWindow, 1, 2, 79, "the rest is left out of this import.");
    WinPrint(kDialogWindow, 1, 4, 79, "Press any key to go on.");
    KeyWait();
    WinCloseBuf(kDialogWindow, s.dialogBuffer);
}

// The columns the file-name field shows; longer names and paths scroll in it.
constexpr int kFileFieldColumns = 17;

// The name without its trailing blanks, as it is tested and opened.
std::string TypedName(const std::string& field) {
    std::string path = field;
    while (!path.empty() && path.back() == ' ') path.pop_back();
    return path;
}

void FileNameForm(ImportState& s) {
    FormBegin(kMainWindow, 1, 1);
    WinPrint(kMainWindow, 14, 5, 113, "Press Esc to Return to Main Menu");
    WinPrint(kMainWindow, 15, 3, 113, "F2: choose from a list of the files");
    KitOption(24, kFileFieldColumns);
    FieldAdd(1, 15, 2, "ASCII FILE NAME:", 113, 256 + 1, 0, "", s.ImportFileName, 0, 0);
    KitOption(24, 0);
}

// Reads the lines and tells a delimited file from a fixed-column one. Tabs
// are kept for the look at the file; unless they separate its fields, the
// file is read again with tabs laid out as an editor shows them.
bool ReadImportFile(ImportState& s, const std::string& path, std::string& error) {
    if (!ReadImportLines(path, s.ImportLines, error, &s.fileCut, kMaxImportLines, true)) return false;
    s.format = DetectFormat(s.ImportLines);
    if (s.format.delimiter == '\t') return true;
    const bool tabs = std::any_of(s.ImportLines.begin(), s.ImportLines.end(),
                                  [](const std::string& l) { return l.find('\t') != std::string::npos; });
    return !tabs || ReadImportLines(path, s.ImportLines, error, &s.fileCut);
}

// The file name field. Returns false after Esc (s.leave is set).
bool SelectImportFile(ImportState& s) {
    HandoverBlock& b = *s.block;
    // Names and relative paths up to 255 characters; the field shows 17.
    s.ImportFileName = std::string(kMaxFileNameLength, ' ');
    b.MainWindow = kMainWindow;
    // Sized for the larger of the two windows it saves beneath: the file
    // selection and, after it, the import window.
    b.MainWindowBuffer = WindowBuffer(10, 9, 70, 15);
    WinOpen(10, 9, 70, 15, 52, 56, "IMPORT FILE SELECTION", b.MainWindowBuffer, kMainWindow);
    WinColor(kMainWindow, 113);
    WinClear(kMainWindow);
    FileNameForm(s);
    for (;;) {
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        if (!chosen) {
            if (code == kKeyEsc) {
                s.leave = ReturnToMenuInfeed(b, false, false);
                return false;
            }
            if (code != kKeyF2) continue;
            // The list opens in the folder the field names, if any.
            std::string folder = TypedName(s.ImportFileName);
            folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
            struct stat st {};
            if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) folder.clear();
            std::string path;
            const bool picked = ChooseFile(folder, path);
            if (picked) {
                s.ImportFileName = path;
                s.ImportFileName.resize(kMaxFileNameLength, ' ');
            }
            FileNameForm(s);
            if (!picked) continue;
        }
        int result = 0;
        FileProbe(s.ImportFileName, result);
        if (result != 1) {
            SelectionMessage("FILE NOT FOUND");
            continue;
        }
        const std::string path = TypedName(s.ImportFileName);
        std::string error;
        if (!ReadImportFile(s, path, error)) {
            SelectionMessage(error.c_str());
            continue;
        }
        break;
    }
    WinClear(kMainWindow);
    // The end of a long name, which tells files of one folder apart.
    std::string shown = TypedName(s.ImportFileName);
    constexpr std::size_t kRoom = 58 - kMessageCol - 8;
    if (shown.size() > kRoom) shown = "~" + shown.substr(shown.size() - (kRoom - 1));
    WinPrint(kMainWindow, kMessageCol, 2, 193, "LOADING " + shown);
    if (s.fileCut) ShowFileCut(s);
    return true;
}

// A delimited file's mask by position from delimask.dat; without a usable
// one, a header row offers the mask ready-made for the editor to confirm.
void LoadDelimitedMask(ImportState& s) {
    s.layout = MakeLayout(s.ImportLines, s.format);
    FieldPositions header;
    std::vector<std::string> headerCells;
    bool hasHeader = false;
    for (std::size_t i = 0; i < s.ImportLines.size(); ++i) {
        const std::string& line = s.ImportLines[i];
        if (Trim(line).empty()) continue;
        hasHeader = HeaderPositions(SplitDelimited(line, s.format.delimiter), header);
        if (hasHeader) {
            headerCells = SplitDelimited(line, s.format.delimiter);
            s.headerLine = static_cast<int>(i);
        }
        break;
    }
    int probe = 0;
    FileProbe(kDelimitedMaskFile, probe);
    const MaskRead read = probe == 1 ? ReadDelimitedMask(s.positions) : MaskRead::Ok;
    const bool saved = probe == 1 && read == MaskRead::Ok && PositionsComplete(s.positions);
    // A saved mask made for another source's file would read the wrong
    // columns: it is shown in the editor (or the header's in its place).
    const bool fits = saved && MaskFitsFile(s.positions, s.format, headerCells);
    if (fits) {
        s.mask = ColumnsOf(s.positions, s.layout);
        return;
    }
    s.MaskMissing = true;
    if (hasHeader) {
        s.positions = header;
        s.maskNotice = saved ? "THE SAVED MASK DOES NOT FIT THIS FILE'S HEADER ROW - CHECK THE MASK."
                             : "MASK READ FROM THE HEADER ROW - CHECK IT, THEN PRESS ESC TO KEEP IT.";
        s.editorNote = saved ? "Saved mask did not fit: Esc keeps this one."
                             : "Mask read from the header row: Esc keeps it.";
    } else if (saved) {
        // What the file has no field for is marked anew.
        for (int& pos : s.positions.position)
            if (pos > s.format.fieldCount) pos = 0;
        s.maskNotice = "THE SAVED MASK DOES NOT FIT THIS FILE - PLEASE SET MASK IN NEXT SCREEN.";
        s.editorNote = "The saved mask does not fit this file.";
    } else if (probe != 1 || (read == MaskRead::Ok && PositionsEmpty(s.positions))) {
        s.maskNotice = "IMPORTING MASK HAS NOT BEEN SET - PLEASE SET MASK IN NEXT SCREEN.";
    } else if (read == MaskRead::Ok) {
        s.maskNotice = "IMPORTING MASK IS INCOMPLETE - PLEASE FINISH IT IN NEXT SCREEN.";
    } else {
        s.maskNotice = read == MaskRead::Damaged ? "DELIMASK.DAT IS DAMAGED - PLEASE SET MASK IN NEXT SCREEN."
                                                 : "DELIMASK.DAT CANNOT BE READ - PLEASE SET MASK IN NEXT SCREEN.";
        s.editorNote = read == MaskRead::Damaged ? "delimask.dat is damaged: mark the fields again."
                                                 : "delimask.dat cannot be read: mark the fields.";
    }
    s.mask = ColumnsOf(s.positions, s.layout);
}

// namepair.dat: a file that is there but cannot be used is said so, and is
// neither used nor written in this import.
void LoadPairings(ImportState& s) {
    switch (ReadPairings(s.pairings)) {
    case PairingRead::Ok:
    case PairingRead::Missing: return;
    case PairingRead::Damaged: s.pairingProblem = "NAMEPAIR.DAT IS DAMAGED."; break;
    case PairingRead::Unreadable: s.pairingProblem = "NAMEPAIR.DAT CANNOT BE READ."; break;
    }
    s.pairingsUsable = false;
    Beep();
    s.dialogBuffer = WindowBuffer(15, 9, 65, 15);
    WinOpen(15, 9, 65, 15, 4, 78, "REMEMBERED NAMES", s.dialogBuffer, kDialogWindow);
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
    WinPrint(kDialogWindow, 1, 0, 79, s.pairingProblem);
    WinPrint(kDialogWindow, 1, 1, 79, "Names paired with stocks are not used in this");
    WinPrint(kDialogWindow, 1, 2, 79, "import, and the file is left as it is.");
    WinPrint(kDialogWindow, 1, 4, 79, "Press any key to go on.");
    KeyWait();
    WinCloseBuf(kDialogWindow, s.dialogBuffer);
}

// The mask from infeed.dat (delimask.dat for a delimited file), and the lines
// already read. Returns false for an empty file (s.leave is set).
bool LoadImportFile(ImportState& s) {
    s.MaskMissing = false;
    s.mask = ImportMask{};
    int probe = 0;
    if (!s.ImportLines.empty()) LoadPairings(s);
    if (!Delimited(s.format)) FileProbe(kMaskFile, probe);
    if (Delimited(s.format)) {
        LoadDelimitedMask(s);
    } else if (probe != 1) {
        s.MaskMissing = true;
        s.maskNotice = "IMPORTING MASK HAS NOT BEEN SET - PLEASE SET MASK IN NEXT SCREEN.";
    } else {
        switch (ReadImportMask(s.mask)) {
        case MaskRead::Ok:
            if (!MaskComplete(s.mask)) {
                // All zero means no mask is set; a mask without High, Low,
                // Close and Vol, or without a Name or Date, would post
                // whatever stands in a line's first columns.
                s.MaskMissing = true;
                bool none = true;
                for (int k = 1; k <= kFieldCount; ++k) none = none && !FieldDefined(s.mask, k);
                s.maskNotice = none ? "IMPORTING MASK HAS NOT BEEN SET - PLEASE SET MASK IN NEXT SCREEN."
                                    : "IMPORTING MASK IS INCOMPLETE - PLEASE FINISH IT IN NEXT SCREEN.";
            }
            break;
        case MaskRead::Unreadable:
            s.MaskMissing = true;
            s.maskNotice = "INFEED.DAT CANNOT BE READ - PLEASE SET MASK IN NEXT SCREEN.";
            break;
        case MaskRead::Damaged:
            s.MaskMissing = true;
            s.maskNotice = "INFEED.DAT IS DAMAGED - PLEASE SET MASK IN NEXT SCREEN.";
            break;
        }
    }
    if (s.ImportLines.empty()) {
        s.leave = ReturnToMenuInfeed(*s.block, false, false);
        return false;
    }
    WinCloseBuf(kMainWindow, s.block->MainWindowBuffer);
    return true;
}

void OpenImportWindow(ImportState& s) {
    WinOpen(1, 1, 80, 3, 4, 7, "STOCK IMPORT FILE", s.block->MainWindowBuffer, kMainWindow);
    if (s.MaskMissing) WinPrintCentered(kMainWindow, 0, 193, s.maskNotice);
    // What the file was found to be, on the window's lower edge.
    if (Delimited(s.format))
        WinPrint(kMainWindow, 2, 1, 7,
                 " " + FormatName(s.format) + ", " + std::to_string(s.format.fieldCount) + " FIELDS ");
    KeyAssign(2, kKeyLeft);
    KeyAssign(1, kKeyRight);
}

Next ConfirmPostingDate(ImportState& s) {
    HandoverBlock& b = *s.block;
    if (s.mask.field[kFieldDate].endColumn < 1) {
        std::string date = b.PostingDate;
        switch (CurrentDatePrompt(DateDialogOwner::Infeed, b, date)) {
        case DatePromptResult::Esc:
            s.leave = ReturnToMenuInfeed(b, false, false);
            return Next::Leave;
        case DatePromptResult::Changed: b.PostingDate = date; break;
        case DatePromptResult::Keep:
        case DatePromptResult::Unchanged: break;
        }
    }
    s.list.order = ImportOrder::Forward;
    s.list.KeptCount = 0;
    s.list.Unfiltered = false;
    return Next::ListBuild;
}

Next ShowLineList(ImportState& s) {
    s.lineListBuffer = WindowBuffer(1, 4, 80, 23);
    WinOpen(1, 4, 80, 23, 0, 113, "", s.lineListBuffer, kLineListWindow);
    s.listTop = 0;
    ShowListAt(s, 0, 23);
    if (s.list.KeptCount > 0) DrawLineStatus(s, ListLine(s, 0));

    // With no usable mask the editor comes first: a mask error about a mask
    // that was never set would only send the user the long way round.
    if (s.MaskMissing) {
        // The notice gives way to the ruler with the fields the mask still
        // has (none when there was no mask): the editor starts from them.
        DrawMaskRuler(s);
        return Next::MaskEditor;
    }
    if (s.list.Unfiltered) {
        s.passLine = 0;
        return ShowMaskError(s);
    }
    return Next::Pass;
}

}  // namespace

Handoff RunImport(HandoverBlock& block) {
    ImportState& s = State();
    s = ImportState{};
    s.block = &block;
    FrameState frame;
    if (std::optional<Handoff> early = StartUp(Program::Infeed, block, frame)) return *early;

    if (!stockdb::OpenRecords(s.hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true) ||
        !stockdb::OpenRecords(s.dat, stockdb::kDayFile, stockdb::kDaySize, true))
        return StockFilesFailure(s);

    if (!SelectImportFile(s) || !LoadImportFile(s)) {
        CloseFiles(s);
        return s.leave;
    }
    OpenImportWindow(s);

    Next next = Next::DateCheck;
    for (;;) {
        switch (next) {
        case Next::DateCheck: next = ConfirmPostingDate(s); break;
        case Next::ListBuild:
            if (Delimited(s.format)) BuildDelimitedList(s.ImportLines, s.format, s.positions, s.layout, s.list);
            else BuildLineList(s.ImportLines, s.mask, s.list);
            next = Next::ShowList;
            break;
        case Next::ShowList: next = ShowLineList(s); break;
        case Next::MaskEditor: next = EditImportMask(s); break;
        case Next::Pass: next = PostingPass(s, false); break;
        case Next::PassAtPick: next = PostingPass(s, true); break;
        case Next::End:
            FinishImport(s);
            return EndImport(s);
        case Next::Leave:
            FinishImport(s);
            CloseFiles(s);
            return s.leave;
        }
    }
}

Handoff Run(HandoverBlock& block) { return RunImport(block); }

}  // namespace infeed
