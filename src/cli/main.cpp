// The executable is the run driver and nothing else.
#include "cli/run.h"

int main(int argc, char** argv) { return peltrix::run(argc, argv, stdout); }
