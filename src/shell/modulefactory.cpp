// The module factory: the one place that knows which class builds which
// function area. It lives with the shell because it names the view, setup and
// help classes, which the core must not depend on.

#include "core/module.h"
#include "core/tesmond.h"
#include "setup/integ/integmodule.h"
#include "shell/helpwidget.h"
#include "views/numeric/numericmodule.h"
#include "views/trend/trendmodule.h"
#include "views/vector/vectormodule.h"

#include <QVariant>

Module* Tesmond::createModule(const QByteArray& name)
{
    // Names are compared in a fixed order: the five views (each marked with
    // its place on screen, "mainViewIndex" 0 to 4), the help page, then the
    // setup areas. Each area adds its entry here.
    if (name == ModuleName::Numeric) {
        auto* module = new NumericModule(nullptr);
        module->setObjectName(QString::fromLatin1(name));
        module->setProperty("mainViewIndex", 0);
        return module;
    }
    if (name == ModuleName::Trend) {
        auto* module = new TrendModule(nullptr);
        module->setObjectName(QString::fromLatin1(name));
        module->setProperty("mainViewIndex", 2);
        return module;
    }
    if (name == ModuleName::Vector) {
        auto* module = new VectorModule(nullptr);
        module->setObjectName(QString::fromLatin1(name));
        module->setProperty("mainViewIndex", 3);
        return module;
    }
    if (name == ModuleName::Help) {
        auto* module = new Module(nullptr);
        module->setObjectName(QString::fromLatin1(name));
        module->setSettingsWidget(new HelpWidget(nullptr));
        return module;
    }
    if (name == ModuleName::Integ) {
        auto* module = new IntegModule(nullptr);
        module->setObjectName(QString::fromLatin1(name));
        return module;
    }
    return nullptr;
}
