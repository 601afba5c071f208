// Gives the object database's clipboard its project XML text: the writer
// and reader of this layer, installed into the database's slots. Start-up
// (and any tool that copies or pastes object sets) calls it once.
#pragma once

void InstallClipboardTextFunctions();
