#pragma once

#include <QApplication>
#include <QString>
#include <QtTest>

// Every test process runs inside its own sandbox: the log and the runtime
// folder live in a fresh folder below the build tree, the program settings
// file and the instrument settings mirror in a fresh folder of its own in
// memory (/dev/shm, else in the sandbox), so a test never touches the
// user's real settings and never waits for a loaded disk to save them.
namespace TestEnv {

// Prepares the sandbox; called by TESMOND_TEST_MAIN before the application
// object exists.
void prepare(int argc, char** argv);

// As the program does at its end: the downloads' workers are joined, not
// left to the process's exit. Called by TESMOND_TEST_MAIN after the tests.
void finish();

// The sandbox folder of this test process.
QString root();

// Folder that holds the user-scope INI files ("PA/Tesmond.ini" and
// "PA/PowerAnalyzer.ini" below it).
QString settingsDir();

// Removes both INI files so the next test starts from nothing.
void clearSettings();

// Root of the source tree (for fixtures) and of the build tree.
QString sourceDir();
QString binaryDir();

} // namespace TestEnv

#define TESMOND_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        TestEnv::prepare(argc, argv);                                                                        \
        QApplication app(argc, argv);                                                                        \
        QCoreApplication::setOrganizationName(QStringLiteral("PA"));                                         \
        QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));                                     \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        const int failed = QTest::qExec(&tc, argc, argv);                                                    \
        TestEnv::finish();                                                                                   \
        return failed;                                                                                       \
    }
