#pragma once

#include <mutex>

// A byte ring between one producer and one consumer, which may run in
// different threads. One slot stays unused, so a ring of size n holds n - 1
// bytes.
class RingBuffer
{
public:
    explicit RingBuffer(int size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Appends len bytes. A write that does not fit is refused whole (-1) and
    // leaves what the ring already holds untouched; returns len otherwise, 0
    // for len <= 0.
    int write(const char* src, int len);
    // Copies up to len bytes from the front without consuming them; -1 when
    // the ring is empty or len <= 0.
    int peek(char* dst, int len);
    // Drops up to len bytes from the front; -1 when empty or len <= 0.
    int skip(int len);
    // Takes up to len bytes from the front; -1 when empty or len <= 0.
    int read(char* dst, int len);

    // Position of the first byte c from the front; -1 when there is none.
    int indexOf(char c);

    void clear();
    int count();
    int free();
    bool isEmpty();
    int capacity() const { return m_size - 1; }

private:
    int countLocked() const { return (m_tail - m_head + m_size) % m_size; }

    int m_head = 0;
    int m_tail = 0;
    const int m_size;
    char* m_data;
    std::mutex m_mutex; // (the standard library's: a ThreadSanitizer build sees its order)
};
