// vxdrive: the headless test driver (see docs/vxdrive.md).
#include <cstdio>
#include <exception>

#include "platform/files.h"
#include "tools/driver/driver.h"

int main(int argc, char** argv) {
    try {
        // The driver's result becomes the exit status unless a std::exception escapes it; other
        // exception types are not caught here.
        return driver::Main(argc, argv);
    } catch (const std::exception& e) {
        // The exception text is passed through plat::EscapeText before it is printed, and the
        // process then exits with status 1.
        std::fprintf(stderr, "vxdrive: stopped by an internal error: %s\n", plat::EscapeText(e.what()).c_str());
        return 1;
    }
}
