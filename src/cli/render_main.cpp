// The renderer's executable is its command line and nothing else.
#include "cli/render.h"

int main(int argc, char** argv) { return peltrix::render_main(argc, argv, stdout, stderr); }
