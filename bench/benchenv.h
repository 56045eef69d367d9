#pragma once

// Start-up shared by the benchmarks: a headless application object whose
// settings files live in a private temporary folder, never the user's.

namespace BenchEnv {

// Call first thing in main(), before the benchmarks are registered to run.
void init(int& argc, char** argv);

} // namespace BenchEnv
