// The program's messages as lines for a person: what each says, with its figures and times in a
// readable form. Texts from the program are shown through printable(). Stateless; any thread.
#ifndef ZORVAK_MESSAGE_TEXT_H
#define ZORVAK_MESSAGE_TEXT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "program_messages.h"

// One or more lines; the snapshot notice is the session's to show, once it has stored the file.
std::vector<std::string> describeMessage(const ProgramMessage& message);

// Milliseconds since the epoch as local time, "2026-12-21 03:14:59.123"; the bare number when the
// value is no time the calendar can show.
std::string wallTime(int64_t milliseconds);

// A byte count with its size in KiB, MiB or GiB beside it: "12582912 bytes (12.0 MiB)".
std::string byteCount(int64_t bytes);

#endif
