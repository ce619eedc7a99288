// INFEED's import: the quote file's lines, the import mask that says in which
// columns each field stands, the list of lines to post, and the screens that
// lead from the file name to the posted days. The run's state lives in one
// `ImportState` that the driver owns; every screen works on it and returns
// where the run goes next.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/handover.h"
#include "common/stockdb.h"
#include "platform/kit.h"

namespace infeed {

constexpr int kMaxImportLines = 150;
// A line of the quote file is kept up to this many characters; the mask's
// columns end at 79, so nothing beyond is ever cut or shown.
constexpr int kMaxLineLength = 255;
// The ruler has 78 cells (columns 0 to 77); stored columns may go up to 79.
constexpr int kRulerCells = 78;
constexpr int kMaxMaskColumn = 79;

// ---- the import mask --------------------------------------------------------

enum ImportField { kFieldName = 1, kFieldDate, kFieldHigh, kFieldLow, kFieldClose, kFieldVol };
constexpr int kFieldCount = 6;

struct FieldColumns {
    std::int16_t startColumn = 0;
    std::int16_t endColumn = 0;
};

// Fields 1..6; entry 0 is not used. All zero: no mask set.
struct ImportMask {
    std::array<FieldColumns, kFieldCount + 1> field{};
};

constexpr const char* kMaskFile = "infeed.dat";

// The field's name in the editor's texts and on the ruler ("Name" .. "Vol").
const char* FieldName(int k);
// Background colour k, foreground 0.
inline int FieldColour(int k) { return 16 * k; }
inline bool FieldDefined(const ImportMask& m, int k) { return m.field[static_cast<std::size_t>(k)].endColumn != 0; }

enum class MaskRead {
    Ok,
    Unreadable,   // infeed.dat exists but cannot be read
    Damaged,      // fewer than twelve numbers, text where a number belongs, or a column outside 0..79
};

// Reads infeed.dat: twelve whole numbers separated by commas or line ends,
// blanks around them skipped; what follows the twelfth is not read. A defined
// field must not start after its end. On anything else the mask is left all
// zero and the result says why.
MaskRead ReadImportMask(ImportMask& mask);
// The six lines "start,end" CR LF, written beside and renamed over
// infeed.dat, so the file is wholly the old or wholly the new mask. False with
// one line for the user in `error` when it could not be written.
bool WriteImportMask(const ImportMask& mask, std::string& error);
std::string MaskFileText(const ImportMask& mask);

// Fields i and j differ, both are defined, and they share a ruler column.
bool MaskOverlaps(const ImportMask& m, int i, int j);
// High, Low, Close and Vol are defined, and Name or Date is.
bool MaskComplete(const ImportMask& m);

// ---- line capture -------------------------------------------------------------

// The text without its leading and trailing blanks.
std::string Trim(const std::string& s);

// Field k of a line, trimmed: the field's columns and the two after them
// (Vol starts one column further right).
std::string CutField(const std::string& line, const ImportMask& m, int k);
// A price, also as a whole number, a blank and a fraction ("12 3/8"). A zero
// denominator, or a value a single cannot hold, gives 0.
float PriceValue(const std::string& text);
// A volume with thousands commas ("1,234,500").
float VolumeValue(const std::string& text);
// False when close > high, close < low or low > high.
bool PricesConsistent(float high, float low, float close);

enum class ImportOrder { Forward, Reverse };

struct LineList {
    std::vector<std::string> entries;   // the lines shown and posted, from entry 0
    std::vector<int> source;            // index into the import lines of each entry
    int KeptCount = 0;
    ImportOrder order = ImportOrder::Forward;
    bool Unfiltered = false;
};

// Fills the list from the import lines: with the line filter (a defined Name
// field must give a name; High, Low and Close must give a number other than
// 0) unless `Unfiltered` is set, and without it when no line passes. A blank
// line that is kept becomes 70 blanks, in `lines` too. Reverse holds the same
// lines as Forward, last first.
void BuildLineList(std::vector<std::string>& lines, const ImportMask& m, LineList& list);

// Reads the quote file: at most 150 lines (the rest is ignored), each ended by
// CR LF, LF or CR; a last line without an end counts; Ctrl-Z ends the file.
// Every control character (a NUL too) becomes a blank and a line is cut after
// 255 characters. False with one line for the user when it cannot be read.
bool ReadImportLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

// ---- the run ------------------------------------------------------------------

// Where the run goes after a screen: the re-entry points of the driver.
enum class Next {
    DateCheck,   // posting date check, then a fresh list build in file order
    ListBuild,   // the list build in the current order
    ShowList,    // the line list, then mask error, mask editor or posting pass
    MaskEditor,  // the mask editor from its start
    Pass,        // a new posting pass from the first line
    PassAtPick,  // the stock list for the pass's current line
    End,         // EndImport: files closed, back to the menu
    Leave,       // straight back to the menu (ImportState::leave says how)
};

struct ImportState {
    HandoverBlock* block = nullptr;
    std::vector<std::string> ImportLines;   // LineCount = size()
    std::string ImportFileName = std::string(17, ' ');
    ImportMask mask;
    LineList list;
    bool MaskMissing = false;
    bool MaskErrorShown = false;
    bool SkipLine = false;
    std::string maskNotice;   // the import window's message while no usable mask is set

    // The posting pass.
    int CurrentStock = 0;
    std::string LastName = "XXXXXXX";
    int passLine = 0;   // the LineList entry the pass is at
    // Per import line: the stock it was posted to (0: not posted) and its
    // name, so that a new pass of the same import does not post it again.
    std::vector<int> postedStock;
    std::vector<std::string> postedName;
    int postedCount = 0;

    // The mask editor's capture cursor, a ruler column.
    int cursorColumn = 0;

    stockdb::RecordFile hdr, dat;
    kit::SaveBuffer lineListBuffer, setupBuffer, procedureBuffer, dialogBuffer;
    Handoff leave;   // for Next::Leave
};

// Window numbers.
constexpr int kMainWindow = 1;
constexpr int kLineListWindow = 2;
constexpr int kSetupWindow = 3;
constexpr int kProcedureWindow = 4;
constexpr int kDialogWindow = 5;

// A save buffer for a window of this rectangle (frame and shadow included).
kit::SaveBuffer WindowBuffer(int x1, int y1, int x2, int y2);

// The ruler: every defined field's name centred over its columns in its
// colour, cut at the ruler's last cell. Moves the capture cursor one column
// right (it stays on the ruler).
void DrawMaskRuler(ImportState& s);

// The mask editor, from its start. Returns DateCheck after a complete mask
// was saved, End after Esc in the incomplete-mask dialog, Leave when the mask
// could not be saved and the user chose the menu.
Next EditImportMask(ImportState& s);

// The posting pass; with `atPick` it continues at the stock list for the
// current line (after the mask error shown before the pass).
Next PostingPass(ImportState& s, bool atPick);
// The stock whose listed name, trimmed, equals the trimmed name exactly; 0 for none.
int MatchStock(const HandoverBlock& b, const std::string& name);
// The mask error dialog: End, or PassAtPick (for the pass's current line).
Next ShowMaskError(ImportState& s);

}  // namespace infeed
