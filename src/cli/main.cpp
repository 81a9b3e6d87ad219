// The executable is the front end and nothing else.
#include "cli/run.h"

int main(int argc, char** argv) { return peltrix::run(argc, argv, stdout, peltrix::console_charset()); }
