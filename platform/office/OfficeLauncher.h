// Finding and starting the office program, and loading the office module. POSIX only;
// nothing here knows the office's API.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/office/OfficeBridge.h"

namespace ldoffice {

// The program's full path: `program` itself when it names a folder, else the first
// executable of that name in the folders of `path` (a PATH value). Empty when none.
std::string FindProgram(const std::string& program, const std::string& path);

// Whether a graphical display is there to show the office's windows on.
bool HasDisplay();

// Starts the office in a session of its own, listening on the pipe; its output goes
// nowhere. Returns its process id; raises EOleSysError when it cannot be started.
pid_t StartOffice(const std::string& programPath, const std::string& pipeName, bool headless);

// The module's entry point; loads the module at the first call. `modulePath` empty looks
// beside the executable, then in the build's library folder. Raises EOleSysError.
ConnectPipeFn LoadOfficeModule(const std::string& modulePath);

}  // namespace ldoffice
