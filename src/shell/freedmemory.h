#pragma once

#include <QtGlobal>

// Hands the free pages of the program's heap back to the system. The C
// library keeps freed memory for later use, and after start-up (the pages
// built and styled) and after a link comes up (the connection dialog, the
// overlay, the start-up picture of the view area) several megabytes of it
// belong to work that is over and would stay resident for the whole run.
// Pictures kept only by Qt's picture cache go too.
// Where the C library offers no such call this does nothing.
namespace FreedMemory {

void giveBack();

// The program's resident memory in KiB, from the system's own figures;
// 0 where the system does not tell.
qint64 residentKib();

} // namespace FreedMemory
