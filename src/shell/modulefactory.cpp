// The module factory: the one place that knows which class builds which
// function area. It lives with the shell because it names the view, setup and
// help classes, which the core must not depend on.

#include "core/module.h"
#include "core/tesmond.h"
#include "setup/integ/integmodule.h"
#include "setup/range/rangemodule.h"
#include "setup/system/settingsmodule.h"
#include "shell/helpwidget.h"
#include "store/storemodule.h"
#include "views/bar/barmodule.h"
#include "views/numeric/numericmodule.h"
#include "views/trend/trendmodule.h"
#include "views/vector/vectormodule.h"
#include "views/wave/wavemodule.h"

#include <QVariant>

namespace {

template <typename T> Module* named(const QByteArray& name, int viewIndex = -1)
{
    Module* module = new T(nullptr);
    module->setObjectName(QString::fromLatin1(name));
    if (viewIndex >= 0)
        module->setProperty("mainViewIndex", viewIndex);
    return module;
}

} // namespace

Module* Tesmond::createModule(const QByteArray& name)
{
    // Names are compared in a fixed order: the five views (each marked with
    // its place on screen, "mainViewIndex" 0 to 4), the help page, then the
    // setup areas. Each area adds its entry here.
    if (name == ModuleName::Numeric)
        return named<NumericModule>(name, 0);
    if (name == ModuleName::Wave)
        return named<WaveModule>(name, 1);
    if (name == ModuleName::Trend)
        return named<TrendModule>(name, 2);
    if (name == ModuleName::Vector)
        return named<VectorModule>(name, 3);
    if (name == ModuleName::Bar)
        return named<BarModule>(name, 4);
    if (name == ModuleName::Help) {
        auto* module = new Module(nullptr);
        module->setObjectName(QString::fromLatin1(name));
        module->setSettingsWidgetFactory([] { return new HelpWidget(nullptr); });
        return module;
    }
    if (name == ModuleName::Integ)
        return named<IntegModule>(name);
    if (name == ModuleName::Range)
        return named<RangeModule>(name);
    if (name == ModuleName::Store)
        return named<StoreModule>(name);
    if (name == ModuleName::SysSettings)
        return named<SettingsModule>(name);
    return nullptr;
}
