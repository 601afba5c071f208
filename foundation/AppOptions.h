// Process-wide switches that start-up sets from the command line and the
// foundation library reads.
#pragma once

// True once the command line held the option "net": relative paths are then
// opened from the development tool over the developer link. Start-up sets it
// before any file is opened and never clears it.
extern bool NetworkFileOption;
