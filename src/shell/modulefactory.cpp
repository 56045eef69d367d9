// The module factory: the one place that knows which class builds which
// function area. It lives with the shell because it names the view, setup and
// help classes, which the core must not depend on.

#include "core/module.h"
#include "core/tesmond.h"
#include "shell/helpwidget.h"

namespace {
void setViewIndex(Module* module, int index)
{
    module->setProperty("mainViewIndex", index);
}
} // namespace

Module* Tesmond::createModule(const QByteArray& name)
{
    Module* module = nullptr;
    if (name == ModuleName::Help) {
        module = new Module(nullptr);
        module->setObjectName(QString::fromLatin1(name));
        module->setSettingsWidget(new HelpWidget(nullptr));
        return module;
    }
    Q_UNUSED(setViewIndex);
    return module;
}
