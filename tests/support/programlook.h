#pragma once

#include "shell/application.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QResource>
#include <QStackedWidget>
#include <QString>
#include <QTabWidget>
#include <QTranslator>

#include <functional>

// The program's own look for widget tests: its pictures, font and style
// sheets, and its Chinese translation loaded (not installed) into `chinese`.
namespace ProgramLook {

inline bool apply(QTranslator* chinese)
{
    if (!QResource::registerResource(TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc")))
        return false;
    QApplication::setFont(Application::programFont());
    qApp->setStyleSheet(Application::styleSheetText());
    return chinese->load(QStringLiteral(":/qm/zh_CN.qm"));
}

// How `visitSubPages` brings a stack's page to the front.
enum class Shown {
    // Set directly: every page of every stack, whatever the menus show.
    Directly,
    // The way the user shows it: a stack page with a menu button on the left
    // of its tab ("menuBtn<i>") by clicking that button, so the menu shows it
    // chosen; one whose button is hidden (the model lacks it) is not seen by
    // the user and left out. A stack without menu buttons (the page's own
    // settings choose between its pages) is set directly.
    ByItsMenu,
};

// Shows every sub-page of a settings page in turn and calls `look` with
// where it is: each tab, and within it each page of a page stack (the menus
// on the left of a tab). Each stack and tab is set back afterwards.
inline void visitSubPages(QWidget* page, const std::function<void(const QString&)>& look,
                          Shown shown = Shown::Directly)
{
    auto visitStacks = [&](QWidget* root, const QString& where) {
        QList<QStackedWidget*> stacks;
        for (QStackedWidget* s : root->findChildren<QStackedWidget*>())
            if (s->isVisible() && !s->objectName().startsWith(QLatin1String("qt_")))
                stacks << s;
        if (stacks.isEmpty()) {
            look(where);
            return;
        }
        for (QStackedWidget* s : stacks) {
            const int was = s->currentIndex();
            auto menuButton = [&](int i) -> QAbstractButton* {
                if (shown != Shown::ByItsMenu)
                    return nullptr;
                auto* b = root->findChild<QAbstractButton*>(QStringLiteral("menuBtn%1").arg(i));
                return b && !s->isAncestorOf(b) ? b : nullptr;
            };
            for (int i = 0; i < s->count(); ++i) {
                if (QAbstractButton* b = menuButton(i)) {
                    if (!b->isVisible())
                        continue;
                    b->click();
                } else {
                    s->setCurrentIndex(i);
                }
                look(QStringLiteral("%1/%2").arg(where, s->widget(i)->objectName()));
            }
            if (QAbstractButton* b = menuButton(was))
                b->click();
            else
                s->setCurrentIndex(was);
        }
    };
    if (auto* tabs = qobject_cast<QTabWidget*>(page)) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            visitStacks(tabs->widget(i), tabs->widget(i)->objectName());
        }
        tabs->setCurrentIndex(0);
    } else {
        visitStacks(page, page->objectName());
    }
}

} // namespace ProgramLook
