// How either program reads a whole file it is given besides its input
// stream: the converter the text --edited names, the renderer its song and
// the original of --compare.
#pragma once

#include <string>

namespace peltrix {

// Appends the whole of the file `name` to `bytes`. False, with errno set,
// when it cannot be opened or read (a folder cannot be read).
bool read_whole_file(const std::string& name, std::string& bytes);

}  // namespace peltrix
