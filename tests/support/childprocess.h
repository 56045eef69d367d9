#pragma once

// A test's helper process (an FTP server, the program itself, an X server)
// ends with the test program, also when that aborts or is killed: the
// kernel sends it SIGTERM once the thread that started it is gone. Without
// this a test program that crashed left its servers running as orphans.
//
//   HelperProcess server;   // a QProcess, started as any other
//   pid_t parent = getpid(); if (fork() == 0) { ChildProcess::endWithParent(parent); exec...; }

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace ChildProcess {

// Called in the child between fork and exec, with the parent's pid taken
// before the fork: a parent that died before the request took hold is
// caught too (the child then belongs to another process already).
inline void endWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127);
}

} // namespace ChildProcess

class HelperProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override { ChildProcess::endWithParent(m_parent); }

private:
    const pid_t m_parent = ::getpid();
};
