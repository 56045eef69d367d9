/*
 * Forwards the VISA calls to one table of function pointers, filled either from a system library
 * or from BuiltinVisa. The first call that needs the table makes the choice under a once-flag, and
 * later calls go through the same table, so a session handle returns to the backend that issued
 * it. The wrappers add no checks or locking of their own: arguments and status codes pass through
 * unchanged.
 */
#include "link/visa/visa.h"

#include "link/visa/builtinvisa.h"

#include <QDebug>

#include <dlfcn.h>
#include <mutex>

namespace visa {

namespace {

// One set of entry points: the system library's or the built-in backend's.
struct Api
{
    // The defaults make a fresh Api a complete built-in backend, so no pointer is ever null.
    // Taking each type from BuiltinVisa also fixes the signature through which a library's symbol
    // is called; changing a parameter there changes the call into the library too.
    decltype(&BuiltinVisa::openDefaultRM) openDefaultRM = &BuiltinVisa::openDefaultRM;
    decltype(&BuiltinVisa::findRsrc) findRsrc = &BuiltinVisa::findRsrc;
    decltype(&BuiltinVisa::findNext) findNext = &BuiltinVisa::findNext;
    decltype(&BuiltinVisa::open) open = &BuiltinVisa::open;
    decltype(&BuiltinVisa::close) close = &BuiltinVisa::close;
    decltype(&BuiltinVisa::getAttribute) getAttribute = &BuiltinVisa::getAttribute;
    decltype(&BuiltinVisa::setAttribute) setAttribute = &BuiltinVisa::setAttribute;
    decltype(&BuiltinVisa::installHandler) installHandler = &BuiltinVisa::installHandler;
    decltype(&BuiltinVisa::enableEvent) enableEvent = &BuiltinVisa::enableEvent;
    decltype(&BuiltinVisa::disableEvent) disableEvent = &BuiltinVisa::disableEvent;
    decltype(&BuiltinVisa::read) read = &BuiltinVisa::read;
    decltype(&BuiltinVisa::write) write = &BuiltinVisa::write;
    QString name = QStringLiteral("builtin");
};

// Leaves the target untouched when the symbol is missing. F is deduced from the field, so the cast
// follows its declared type; dlsym itself cannot check that the signature matches.
template <class F> bool resolve(void* library, const char* symbol, F* target)
{
    void* address = ::dlsym(library, symbol);
    if (!address)
        return false;
    *target = reinterpret_cast<F>(address);
    return true;
}

// Returns true only if the file opens and all twelve calls resolve; on failure *api keeps its
// former contents.
bool loadLibrary(const QByteArray& file, Api* api)
{
    // RTLD_NOW makes unresolved dependencies fail here, where a fallback is still possible,
    // instead of at some later call.
    void* library = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    // Filled apart from *api because the chain below stops at the first missing symbol: if viClose
    // were absent, viOpen would already point into the library while read was still built-in, and
    // handles of one backend would reach the other.
    Api loaded;
    const bool complete =
        resolve(library, "viOpenDefaultRM", &loaded.openDefaultRM) &&
        resolve(library, "viFindRsrc", &loaded.findRsrc) &&
        resolve(library, "viFindNext", &loaded.findNext) && resolve(library, "viOpen", &loaded.open) &&
        resolve(library, "viClose", &loaded.close) &&
        resolve(library, "viGetAttribute", &loaded.getAttribute) &&
        resolve(library, "viSetAttribute", &loaded.setAttribute) &&
        resolve(library, "viInstallHandler", &loaded.installHandler) &&
        resolve(library, "viEnableEvent", &loaded.enableEvent) &&
        resolve(library, "viDisableEvent", &loaded.disableEvent) &&
        resolve(library, "viRead", &loaded.read) && resolve(library, "viWrite", &loaded.write);
    if (!complete) {
        qWarning("VISA library %s lacks a needed call, using the built-in backend", file.constData());
        ::dlclose(library);
        return false;
    }
    // The library stays loaded for the life of the process.
    loaded.name = QString::fromLocal8Bit(file);
    *api = loaded;
    return true;
}

// Concurrent first callers wait in call_once until the choice is made; afterwards the table is
// only read, so it needs no lock. Changing the environment variable after that has no effect.
const Api& api()
{
    static Api instance;
    static std::once_flag chosen;
    std::call_once(chosen, [] {
        const QByteArray wanted = qgetenv("TESMOND_VISA_LIBRARY");
        if (wanted == "builtin")
            return;
        // An empty variable counts as unset. A named library that fails to load leads straight to
        // the built-in backend, without trying the usual names.
        if (!wanted.isEmpty()) {
            if (!loadLibrary(wanted, &instance))
                qWarning("VISA library %s cannot be loaded, using the built-in backend", wanted.constData());
            return;
        }
        // The first file that loads completely wins; if neither does, the instance keeps its
        // built-in defaults.
        for (const char* file : {"libvisa.so.0", "libvisa.so"})
            if (loadLibrary(file, &instance))
                return;
    });
    return instance;
}

} // namespace

ViStatus viOpenDefaultRM(ViSession* rm)
{
    return api().openDefaultRM(rm);
}

ViStatus viFindRsrc(ViSession rm, const char* expression, ViFindList* list, ViUInt32* count,
                    char* description)
{
    return api().findRsrc(rm, expression, list, count, description);
}

ViStatus viFindNext(ViFindList list, char* description)
{
    return api().findNext(list, description);
}

ViStatus viOpen(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi)
{
    return api().open(rm, name, mode, timeout, vi);
}

ViStatus viClose(ViObject object)
{
    return api().close(object);
}

ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value)
{
    return api().getAttribute(object, attribute, value);
}

ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value)
{
    return api().setAttribute(object, attribute, value);
}

ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle)
{
    return api().installHandler(vi, eventType, handler, userHandle);
}

ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context)
{
    return api().enableEvent(vi, eventType, mechanism, context);
}

ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    return api().disableEvent(vi, eventType, mechanism);
}

ViStatus viRead(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returned)
{
    return api().read(vi, buffer, count, returned);
}

ViStatus viWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned)
{
    return api().write(vi, buffer, count, returned);
}

// Asking for the name also triggers the choice, and may load a library, if no call was made
// before.
QString backendName()
{
    return api().name;
}

// Bypasses the table, so it neither triggers the choice of backend nor affects calls served by a
// system library.
void setUsbtmcPaths(const QString& deviceDir, const QString& sysfsDir)
{
    BuiltinVisa::setUsbtmcPaths(deviceDir, sysfsDir);
}

} // namespace visa
