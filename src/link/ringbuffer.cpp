/*
 * Queues bytes in a fixed array that is reused in a circle: writing advances m_tail, consuming
 * advances m_head, and equal indices mean empty. Each operation locks the mutex for itself, and a
 * block that crosses the end of the array is handled in two pieces.
 */
#include "link/ringbuffer.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

RingBuffer::RingBuffer(int size) : m_size(std::max(size, 1)), m_data(new char[size_t(std::max(size, 1))]) {}

RingBuffer::~RingBuffer()
{
    delete[] m_data;
}

int RingBuffer::write(const char* src, int len)
{
    if (len <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const int room = m_size - countLocked() - 1;
    if (len > room) {
        // Refuse only this write: whatever is queued already stays queued.
        qWarning("RingBuffer has not enough space %d, %d", room, len);
        return -1;
    }
    // With size 8, m_tail 6 and len 4, two bytes go to slots 6 and 7, two to slots 0 and 1, and
    // m_tail becomes 2.
    const int first = std::min(len, m_size - m_tail);
    std::memcpy(m_data + m_tail, src, size_t(first));
    std::memcpy(m_data, src + first, size_t(len - first));
    m_tail = (m_tail + len) % m_size;
    return len;
}

int RingBuffer::peek(char* dst, int len)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_head == m_tail || len <= 0)
        return -1;
    const int n = std::min(len, countLocked());
    const int first = std::min(n, m_size - m_head);
    std::memcpy(dst, m_data + m_head, size_t(first));
    std::memcpy(dst + first, m_data, size_t(n - first));
    return n;
}

int RingBuffer::skip(int len)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_head == m_tail || len <= 0)
        return -1;
    const int n = std::min(len, countLocked());
    m_head = (m_head + n) % m_size;
    return n;
}

int RingBuffer::read(char* dst, int len)
{
    // The lock is released between the two calls. With one consumer the producer can only append
    // meanwhile, so skip drops just the bytes copied. A -1 from peek makes skip return -1 too.
    return skip(peek(dst, len));
}

int RingBuffer::indexOf(char c)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int n = countLocked();
    const int first = std::min(n, m_size - m_head);
    if (const void* hit = std::memchr(m_data + m_head, c, size_t(first)))
        return int(static_cast<const char*>(hit) - (m_data + m_head));
    // The wrapped part starts at slot 0, so its hits lie first bytes further from the front.
    if (const void* hit = std::memchr(m_data, c, size_t(n - first)))
        return first + int(static_cast<const char*>(hit) - m_data);
    return -1;
}

void RingBuffer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_head = m_tail = 0;
}

int RingBuffer::count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return countLocked();
}

int RingBuffer::free()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size - countLocked() - 1;
}

bool RingBuffer::isEmpty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_head == m_tail;
}
