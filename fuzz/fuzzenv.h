#pragma once

// Shared start-up of the fuzz targets: a headless application object whose
// settings files live in a private temporary folder, never the user's.

namespace FuzzEnv {

// Creates the application object on first use; safe to call every run.
void init();

} // namespace FuzzEnv
