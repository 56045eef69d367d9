#pragma once

#include <QString>

// Shared start-up of the fuzz targets: an application object whose
// settings files and temporary files live in a private folder, never the
// user's. The folder is in memory (/dev/shm) where the system has one, so
// the settings file that every settings packet rewrites costs no disk I/O.

namespace FuzzEnv {

// Creates the application object on first use; safe to call every run.
void init();

// The private folder.
QString root();

// Delivers the queued signal calls and other posted events. The application
// runs on an event dispatcher that asks the operating system for nothing (no
// poll, no wake-up writes) and whose timers never fire: the targets' inputs
// run in microseconds and never wait for a timer.
void deliverPosted();

} // namespace FuzzEnv
