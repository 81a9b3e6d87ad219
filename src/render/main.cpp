// The renderer's executable is its command line and nothing else.
#include "render/render_main.h"

int main(int argc, char** argv) { return peltrix::render::render_main(argc, argv, stdout, stderr); }
