#pragma once

#include "controls/abstractmessagebox.h"
#include "shell/connectionwidget.h"
#include "support/testenv.h"

// Headless set-up shared by the main window tests: fresh settings, no VISA
// resource search, no boxes left from the test before, and every message
// box answered without a user.
namespace WindowTest {

// `answer` is what every box gets (1 Ok, 0 Cancel); a negative one installs
// no responder, for tests that set their own.
inline void begin(int answer = 1)
{
    TestEnv::clearSettings();
    ConnectionWidget::setResourceSearch([](const QString&) { return QStringList(); });
    AbstractMessageBox::clearShownBoxes();
    if (answer >= 0)
        AbstractMessageBox::answerAll(answer);
}

inline void end()
{
    AbstractMessageBox::clearResponder();
    ConnectionWidget::setResourceSearch({});
}

} // namespace WindowTest
