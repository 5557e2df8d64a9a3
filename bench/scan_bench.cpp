// Scans the directory named on the command line as drive C: with the program's own scanner,
// for timing against du. Its last line: directories N units U unit-bytes B apparent-bytes A.
#include "scan_common.h"

int main(int argc, char** argv) { return RunScanBench("scan_bench", argc, argv); }
