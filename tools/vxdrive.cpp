// vxdrive: the headless test driver (see docs/vxdrive.md).
#include "tools/driver/driver.h"

int main(int argc, char** argv) { return driver::Main(argc, argv); }
