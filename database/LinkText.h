// The link text of a data object: "(table,id)", table index first, the form
// the object-path resolver reads and the script runner names its chunks by.
// Owning strings: a caller may keep as many as it likes.
#pragma once

#include <string>

#include "database/Link.h"

std::u16string LinkToText(const TLink& link);
std::string LinkToTextUtf8(const TLink& link);
