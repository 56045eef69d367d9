#pragma once

#include "link/visa/visa.h"

#include <QStringList>

namespace visa {

// The layer's own implementation of the VISA calls, used when no system
// library is installed. Sessions are kept in a handle table; exception events
// are delivered by one event thread of the layer. Every call is thread-safe:
// a read may block in one thread while another writes to or closes the same
// session (a close wakes a blocked socket read).
class BuiltinVisa
{
public:
    static ViStatus openDefaultRM(ViSession* rm);
    static ViStatus findRsrc(ViSession rm, const char* expression, ViFindList* list, ViUInt32* count,
                             char* description);
    static ViStatus findNext(ViFindList list, char* description);
    static ViStatus open(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi);
    static ViStatus close(ViObject object);
    static ViStatus getAttribute(ViObject object, ViAttr attribute, void* value);
    static ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value);
    static ViStatus installHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
    static ViStatus enableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                ViEventFilter context);
    static ViStatus disableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
    static ViStatus read(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
    static ViStatus write(ViSession vi, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned);

    static void setUsbtmcPaths(const QString& deviceDir, const QString& sysfsDir);

    // The USB instruments behind the usbtmc device files, as resource names.
    static QStringList usbResources();

    // Whether a resource name matches a search expression: '?' is any one
    // character, '*' and '+' repeat what precedes them, "[...]" is a set
    // ("[!...]" its complement), '\' quotes; case does not matter. A leading
    // '/' is ignored.
    static bool matchesExpression(const QString& expression, const QString& name);
};

} // namespace visa
