/*
 * Each row puts QT_XCB_GL_INTEGRATION into a starting state, calls Application::skipUnusedOpenGl()
 * and checks the result: "none" if the variable was unset, otherwise the old value, even an empty
 * one.
 */
#include "support/testenv.h"

#include "shell/application.h"

// The program keeps the X11 platform plugin from loading an OpenGL stack it
// never draws with, unless the user chose the plugin's GL integration.
class TestOpenGlChoice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row too, so no row's value stays behind in the process
    // environment.
    void cleanup() { qunsetenv("QT_XCB_GL_INTEGRATION"); }

    void userChoiceStands_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("nothing chosen") << false << QByteArray() << QByteArray("none");
        QTest::newRow("GLX chosen") << true << QByteArray("xcb_glx") << QByteArray("xcb_glx");
        QTest::newRow("EGL chosen") << true << QByteArray("xcb_egl") << QByteArray("xcb_egl");
        QTest::newRow("set empty: the plugin's own default") << true << QByteArray("") << QByteArray("");
    }

    void userChoiceStands()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        if (set)
            qputenv("QT_XCB_GL_INTEGRATION", before);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
        Application::skipUnusedOpenGl();
        // qgetenv() returns an empty array for an unset variable too, so the comparison alone
        // would let the "set empty" row pass if the variable had been removed.
        QVERIFY(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), after);
    }
};

TESMOND_TEST_MAIN(TestOpenGlChoice)
#include "tst_openglchoice.moc"
