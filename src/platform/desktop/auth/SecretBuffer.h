#pragma once

#include <cstddef>

namespace velmora::desktop {

// Holds a password in memory of its own: one fixed allocation that never moves (so no stale
// copies are left behind by growth), locked against swapping where the system allows, kept out
// of core dumps, and wiped on clear and on destruction.
class SecretBuffer {
public:
    SecretBuffer();
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer();

    // Appends bytes; false (and nothing appended) when they would not fit.
    bool append(const char* bytes, std::size_t length);
    // Removes the last UTF-8 character, whatever its length in bytes.
    void removeLastCharacter();
    // Wipes the content.
    void clear();
    // Moves the content of `other` here, wiping it there.
    void takeFrom(SecretBuffer& other);

    // The content, always NUL-terminated.
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // How many UTF-8 characters the content holds (for drawing one dot per character).
    std::size_t characterCount() const;
    // Whether the memory could be locked against swapping.
    bool isLocked() const { return m_locked; }
    // The most bytes the buffer holds.
    std::size_t capacity() const { return m_capacity - 1; }

private:
    char* m_data = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    bool m_mapped = false;
    bool m_locked = false;
};

} // namespace velmora::desktop
