// LISTER run in-process on the headless backend, on generated files, keys
// and hand-over blocks. The input's parts (split at "%%%" lines): default.dat,
// stock.idx, stock.hdr, stock.dat, the keys (one byte each, mapped onto the
// keys LISTER uses), and the block's text form. Properties: the run ends
// (once the keys are used up, Esc, Esc and Enter are pressed in turn until
// it does), LISTER changes
// no data file, the window layer reports no misuse, and what reached the
// printer is whole reports: each one, byte for byte, the report of a listed
// stock as its files give it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/handover.h"
#include "lister/lister.h"
#include "lister/report.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "platform/printer.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

constexpr int kKeys[] = {kit::kKeyEnter, kit::kKeyEsc,  kit::kKeyDown, kit::kKeyUp,  kit::kKeyPgDn,
                         kit::kKeyPgUp,  kit::kKeyHome, kit::kKeyEnd,  kit::kKeyRight, kit::kKeyLeft,
                         kit::kKeyTab,   ' ',           'a',           'B'};

std::string DataFiles() {
    return fuzz::ReadAll("default.dat") + "|" + fuzz::ReadAll("stock.idx") + "|" +
           fuzz::ReadAll("stock.hdr") + "|" + fuzz::ReadAll("stock.dat");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterScratchDir();
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 6);
    fuzz::WriteAll("default.dat", parts[0]);
    fuzz::WriteAll("stock.idx", parts[1]);
    fuzz::WriteAll("stock.hdr", parts[2]);
    fuzz::WriteAll("stock.dat", parts[3]);
    std::remove("printer.out");
    const std::string before = DataFiles();

    HandoverBlock block = BlockFromText(parts[5]);
    if (parts[5].find("StartedFromMenu=") == std::string::npos) block.StartedFromMenu = 1;

    kit::HeadlessBackend backend;
    kit::SetBackend(&backend);
    kit::KitReset();
    const std::string& keys = parts[4];
    std::size_t next = 0;
    backend.feeder = [&](kit::Wait wait) {
        if (wait == kit::Wait::NoWait || backend.Pending() > 0) return;
        if (next < keys.size()) {
            backend.QueueKey(kKeys[static_cast<unsigned char>(keys[next++]) % std::size(kKeys)]);
        } else {
            // Used up: Esc leaves the picker and Enter chooses a button of
            // the confirmation bar, which takes no Esc. In turns of three, so
            // that the picker meets an Esc whatever each screen takes.
            std::size_t extra = next++ - keys.size();
            FUZZ_CHECK(extra < 100000, "LISTER does not end");
            backend.QueueKey(extra % 3 == 2 ? kit::kKeyEnter : kit::kKeyEsc);
        }
    };
    plat::PrinterReset();
    plat::PrinterSetFile("printer.out");
    Handoff h = lister::Run(block);
    kit::SetBackend(nullptr);

    FUZZ_CHECK(DataFiles() == before, "LISTER changed a data file");
    FUZZ_CHECK(kit::KitErrorCount() == 0, kit::KitLastError());
    FUZZ_CHECK(h.program == "VXMAIN" || h.program == "stock", h.program);

    // Every report printed is the report of a listed stock.
    std::string printed = fuzz::ReadAll("printer.out");
    if (!printed.empty()) {
        lister::ReportCodes codes;
        FUZZ_CHECK(lister::ParsePrinterCodes(parts[0], codes) == lister::CodesError::None,
                   "printed without codes");
        std::vector<std::string> reports;
        for (int k = 1; k <= block.StockCount; ++k) {
            lister::ReportData d;
            if (lister::ReadReportData(block, k, d)) reports.push_back(lister::FormatReport(d, codes));
        }
        std::size_t at = 0;
        while (at < printed.size()) {
            bool found = false;
            for (const std::string& r : reports) {
                if (printed.compare(at, r.size(), r) == 0) {
                    at += r.size();
                    found = true;
                    break;
                }
            }
            FUZZ_CHECK(found, "printed bytes that are no whole report at " + std::to_string(at));
        }
    }
    plat::PrinterReset();
    return 0;
}
