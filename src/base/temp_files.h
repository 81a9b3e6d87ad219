// The temporary files a run has made and not yet renamed or removed. A run
// stopped by SIGINT, SIGTERM or SIGHUP (on Windows, the console's break and
// close events) removes them before it ends, so that nothing of its own
// stays beside the user's files; the files it was writing stay as they were.
// After SIGKILL nothing can be removed: the names are short, unique and
// never taken again, so a later run is never stopped by such a leftover.
#pragma once

#include <string>

namespace peltrix {

// Makes a new, empty file of this run's own in `folder` ("" for the
// working folder), with `mode` (Unix permission bits; the umask applies), and
// remembers it for removal on a signal. The name starts with a dot and is
// short, whatever the target's name: a long target name leaves no room for
// a suffix. Returns the open descriptor (or -1, with errno) and the name.
int create_temp_file(const std::string& folder, unsigned mode, std::string& name);

// The temporary file `name` is no longer this run's: it was renamed into
// place or removed. `rename_temp_file` and `remove_temp_file` do either
// with signals held, so that no signal falls between the act and the
// bookkeeping.
bool rename_temp_file(const std::string& name, const std::string& to, int& error);
void remove_temp_file(const std::string& name);

}  // namespace peltrix
