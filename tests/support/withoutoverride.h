#pragma once

// Tests run as root here, and root writes into any folder whatever its
// permissions. While a WithoutOverride lives, the calling thread does without
// that override, so a folder that is not writable is not writable for it
// either. (Capabilities belong to one thread: open the files in this one.)

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class WithoutOverride
{
public:
    WithoutOverride()
    {
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutOverride()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutOverride(const WithoutOverride&) = delete;
    WithoutOverride& operator=(const WithoutOverride&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
