// Process-wide switches that start-up sets from the command line and the
// foundation library reads.
#pragma once

// True once the command line held the option "net": relative paths are then
// opened from the development tool over the developer link. The switches
// live in TProcessWide<TAppOptions> (AppOptions.cpp), made by the first
// SetNetworkFileOption: start-up sets it on the main thread before any file
// is opened and never clears it, and readers on other threads only read the
// slot (false while nothing set it).
bool NetworkFileOption();
void SetNetworkFileOption(bool on);
