// INFEED's import: the quote file's lines, the import mask that says in which
// columns each field stands, the list of lines to post, and the screens that
// lead from the file name to the posted days. The run's state lives in one
// `ImportState` that the driver owns; every screen works on it and returns
// where the run goes next.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/datetext.h"
#include "common/handover.h"
#include "common/stockdb.h"
#include "infeed/pairing.h"
#include "platform/kit.h"

namespace infeed {

// A quote file is read up to this many lines; a longer file is cut there and
// the user is told how many lines were read.
constexpr int kMaxImportLines = 100000;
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
// A price, also as a whole number, a blank and a fraction ("12 3/8"), with
// thousands separators ("1,231.14"). A zero denominator, a comma that is not a
// thousands separator (not followed by exactly three digits), or a value a
// single cannot hold, gives 0.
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

// The indexes (of `count` import lines) that the list shows: the lines `keep`
// accepts unless `Unfiltered` is set, and every line when none is accepted
// (which sets `Unfiltered`). In file order, last first for Reverse. (Kept as a
// sequence rather than counted down from the forward count, so a list built
// after the filter changed can never run past its ends.)
std::vector<int> KeptLines(std::size_t count, const std::function<bool(std::size_t)>& keep, LineList& list);

// Reads the quote file: at most `limit` lines, each ended by CR LF, LF or CR;
// a last line without an end counts; Ctrl-Z ends the file. A UTF-8 byte-order
// mark at the start is dropped, a tab moves to the next multiple of 8
// characters (as an editor shows it), every other control character (a NUL
// too) becomes a blank, and a line is cut after 255 characters. `cut` (when
// given) says whether lines were left after the limit. False with one line for
// the user when it cannot be read. With `keepTabs` tabs stay as they are (a
// tab-separated file is split at them).
bool ReadImportLines(const std::string& path, std::vector<std::string>& lines, std::string& error,
                     bool* cut = nullptr, int limit = kMaxImportLines, bool keepTabs = false);

// ---- what became of each line ---------------------------------------------------

// Why a line of the file was or was not posted. The pass decides the first
// reasons as it meets the line; the date reasons and Posted are decided when
// the import's days are posted, together, at its end.
enum class LineResult : std::uint8_t {
    NotReached,      // the import ended before the pass came to the line
    LeftOut,         // left out of the list: no name, or High, Low or Close no number
    NoStock,         // no stock chosen (discarded in the stock list, or no stock known)
    PriceError,      // High, Low and Close do not agree; skipped in the price error
    BadPrice,        // High, Low or Close does not read as a positive number
    BadDate,         // the date (the line's or the posting date) cannot be read
    Waiting,         // accepted by the pass: posted at the end of the import
    AlreadyPosted,   // the stock already holds that date, or got it earlier in this import
    OlderDate,       // older than the stock's newest day
    NotPosted,       // the day or the import could not be written (see the detail)
    Posted,
    Skipped,         // its name matches no stock and no pairing, and the user skipped all such
};

// The summary's words for a reason.
const char* LineResultText(LineResult r);

// One accepted line, waiting for the import's end.
struct PendingDay {
    int line = 0;     // index into the import lines
    int stock = 0;    // StockList index
    long dateKey = 0; // datetext::DateKey of the date
    std::array<char, 8> date{};   // MM/DD/YY as stored
    float high = 0, low = 0, close = 0, volume = 0;
};

struct ImportSummary {
    bool passRan = false;    // the posting pass started: a summary is due
    bool committed = false;  // the import's days were written (or there were none)
    int daysPosted = 0;
    int stocksPosted = 0;
    std::string failure;     // the import could not be written: why
    std::vector<std::pair<int, std::string>> detail;   // line index, more about its result
};

// ---- delimited files (functions in delimited.h) ------------------------------------

struct LineFormat {
    char delimiter = 0;          // 0: fixed columns; otherwise ',', ';' or '\t'
    bool decimalComma = false;   // prices written 12,50 (never with ',' as delimiter)
    int fieldCount = 0;          // fields on most lines
};

// For each import field 1..6 its 1-based position among a delimited line's
// fields; 0: not defined. Entry 0 is not used.
struct FieldPositions {
    std::array<int, kFieldCount + 1> position{};
};

// Where each field of a delimited line stands when the lines are shown in
// aligned columns: field i (from 0) at ruler column start[i], width[i]
// columns wide, two blanks between fields.
struct ColumnLayout {
    std::vector<int> start;
    std::vector<int> width;
};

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
    std::string editorNote;   // the mask editor's first row: where a ready-made mask came from

    // The posting pass.
    int CurrentStock = 0;
    std::string LastName = "XXXXXXX";
    int passLine = 0;   // the LineList entry the pass is at
    int listTop = 0;    // the LineList entry in the list's first row
    // Per import line: what became of it, and for lines accepted by a pass
    // the stock and the name it went under, so that a new pass of the same
    // import neither takes it again nor loses the stock it leads to.
    std::vector<LineResult> outcome;
    std::vector<int> lineStock;
    std::vector<int> lineName;           // accepted lines: index into passNames
    std::vector<std::string> passNames;  // the names accepted lines went under, each once
    std::vector<PendingDay> pending;     // the accepted days, posted at the end
    ImportSummary summary;
    bool fileCut = false;                // the file had more lines than were read

    // A delimited file: its format, the mask by field position (s.mask then
    // holds the columns those fields take in the aligned layout, for the
    // ruler, the editor and the checks), and the layout the list shows.
    LineFormat format;
    FieldPositions positions;
    ColumnLayout layout;
    int headerLine = -1;   // the import line that is a header row, -1 for none

    // Remembered names (namepair.dat); not used, and never written, when the
    // file could not be read.
    NamePairings pairings;
    bool pairingsUsable = true;
    std::string pairingProblem;   // why namepair.dat is not used, for the user
    // Skip-all: lines whose name matches no stock and no pairing are skipped.
    bool skipUnmatched = false;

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
// Field k of a quote-file line as the mask reads it: by its columns for a
// fixed-column file, by its position for a delimited one.
std::string FieldText(const ImportState& s, const std::string& line, int k);
// The line behind list entry j, as FieldText cuts it: the file's own line for
// a delimited file (the list shows it laid out), the listed line otherwise.
const std::string& ListLine(const ImportState& s, int j);
// How dotted dates (05.12.2026) read: day first in a file that writes decimal
// commas, as every place that writes 12,50 writes its dates; otherwise only
// where they cannot be read the other way round.
datetext::DottedDates DottedRule(const ImportState& s);
// After the editor or the mask error changed s.mask: a delimited file's field
// positions follow (a field marked anywhere in a column takes that column's
// position) and s.mask shows each field over its whole column again.
void SyncPositions(ImportState& s);

// The mask error dialog: End, or PassAtPick (for the pass's current line).
Next ShowMaskError(ImportState& s);

// The end of every import that reached the posting pass, however it ends:
// the accepted days are posted in one whole-or-nothing change of the stock
// files, each stock's days oldest first; a day whose date the stock already
// holds, or that is older than its newest day, is not posted. Fills
// s.summary and each line's outcome; after a write failure nothing is posted.
// Runs once: the days it took are no longer pending.
void CommitImport(ImportState& s);
// The summary screen: days posted, stocks, and every line not posted with
// why; scrolls; Esc or Enter leaves. Shows a failure of the writing first.
void ShowImportSummary(ImportState& s);

// The status row (the screen's last row): the line as it will be posted,
// cut and read by the current mask, or why it would not be.
std::string LineStatus(const ImportState& s, const std::string& line);
void DrawLineStatus(const ImportState& s, const std::string& line);
// Shows the line list with the bar on entry `bar`; `scrollAttr` for the bar's
// marker. Only the rows in view are handed to the list, so a long list costs
// the same as a short one.
void ShowListAt(ImportState& s, int bar, int scrollAttr);

}  // namespace infeed
