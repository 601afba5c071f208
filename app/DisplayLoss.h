// The end of the player when its X display goes away.
//
// Xlib answers a broken display connection by calling exit(): the exit
// handlers would then delete the process-wide objects in the reverse order
// of their making while the game still runs (the running animations after
// the skeleton cache they release into, the scene after the entity
// registry). Instead the player logs the loss and ends at once, with
// status 1 as Xlib would; nothing is saved at that point, so nothing is
// lost.
//
// Main thread, after SDL opened its video.
#pragma once

// Replaces Xlib's answer to a lost display connection (all connections of
// the process, SDL's and the GL driver's).
void InstallDisplayLossHandler();
