#pragma once

// The instrument-session layer behind the USB and GPIB links.
//
// The program talks to instruments on USB and GPIB through the standard VISA
// calls below, declared here by ourselves with the standard names, types and
// constant values. At run time the calls go to a system VISA library when one
// is installed (loaded with dlopen and resolved by name); otherwise a built-in
// backend serves them: "TCPIP[board]::host::port::SOCKET" resources over TCP
// and USB instruments through the kernel's usbtmc device files, which the
// resource search also lists. GPIB needs a system library.
//
// Reads block until at least one byte arrived or the session's timeout ran
// out and return what is there (0 bytes and VI_ERROR_TMO on a timeout). A
// lost peer fails the call with VI_ERROR_CONN_LOST and raises an exception
// event on the layer's own thread.
//
// Choice of implementation: the environment variable TESMOND_VISA_LIBRARY
// names the library to load; "builtin" forces the built-in backend. Without
// it the usual library names are tried.

#include <QString>

#include <cstdint>

namespace visa {

using ViStatus = std::int32_t;
using ViUInt16 = std::uint16_t;
using ViUInt32 = std::uint32_t;
using ViObject = ViUInt32;
using ViSession = ViUInt32;
using ViFindList = ViUInt32;
using ViEvent = ViUInt32;
using ViEventType = ViUInt32;
using ViEventFilter = ViUInt32;
using ViAccessMode = ViUInt32;
using ViAttr = ViUInt32;
using ViAttrState = std::uintptr_t; // pointer-sized, as the libraries pass it
using ViAddr = void*;
using ViHndlr = ViStatus (*)(ViSession vi, ViEventType eventType, ViEvent context, ViAddr userHandle);

constexpr ViUInt32 VI_NULL = 0;
constexpr ViUInt32 VI_TMO_INFINITE = 0xFFFFFFFFu;

// Completion codes: a negative status is a failure.
constexpr ViStatus VI_SUCCESS = 0;
constexpr ViStatus VI_ERROR_SYSTEM_ERROR = ViStatus(0xBFFF0000u);
constexpr ViStatus VI_ERROR_INV_OBJECT = ViStatus(0xBFFF000Eu);
constexpr ViStatus VI_ERROR_RSRC_NFOUND = ViStatus(0xBFFF0011u);
constexpr ViStatus VI_ERROR_INV_RSRC_NAME = ViStatus(0xBFFF0012u);
constexpr ViStatus VI_ERROR_TMO = ViStatus(0xBFFF0015u);
constexpr ViStatus VI_ERROR_NSUP_ATTR = ViStatus(0xBFFF001Du);
constexpr ViStatus VI_ERROR_IO = ViStatus(0xBFFF003Eu);
constexpr ViStatus VI_ERROR_NSUP_OPER = ViStatus(0xBFFF0067u);
constexpr ViStatus VI_ERROR_CONN_LOST = ViStatus(0xBFFF00A6u);

// Attributes.
constexpr ViAttr VI_ATTR_RSRC_NAME = 0xBFFF0002u; // string, up to 256 bytes
constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001Au; // ViUInt32 milliseconds
constexpr ViAttr VI_ATTR_STATUS = 0x3FFF4025u;    // ViStatus, of an event
constexpr ViAttr VI_ATTR_OPER_NAME = 0xBFFF4042u; // string, of an event

// Events and their delivery.
constexpr ViEventType VI_EVENT_EXCEPTION = 0xBFFF200Eu;
constexpr ViUInt16 VI_HNDLR = 2;

// Room that viFindRsrc and viFindNext may fill with one resource name.
constexpr int VI_FIND_BUFLEN = 256;

ViStatus viOpenDefaultRM(ViSession* rm);
ViStatus viFindRsrc(ViSession rm, const char* expression, ViFindList* list, ViUInt32* count,
                    char* description);
ViStatus viFindNext(ViFindList list, char* description);
ViStatus viOpen(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi);
ViStatus viClose(ViObject object);
ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value);
ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value);
ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viRead(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returned);
ViStatus viWrite(ViSession vi, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned);

// "builtin", or the file name of the system library that serves the calls.
QString backendName();

// Where the built-in backend looks for usbtmc device files ("/dev") and for
// their sysfs descriptions ("/sys/class/usbmisc"). Lets tests list fake
// devices.
void setUsbtmcPaths(const QString& deviceDir, const QString& sysfsDir);

} // namespace visa
