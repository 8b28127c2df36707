// d88extract: the command-line entry; all the work is in the tool library.
#include "extract.h"

int main(int argc, char** argv) { return run_d88extract(argc, argv); }
