/*
 * Keeps secret bytes in one block of a page that is never reallocated, so edits happen in place.
 * The constructor obtains, locks and zeroes the block; the editing methods keep m_size within
 * capacity() and a NUL right after the content; the destructor wipes before it unlocks and
 * releases.
 */
#include "platform/desktop/auth/SecretBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace velmora::desktop {

namespace {

std::size_t pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

SecretBuffer::SecretBuffer()
    : m_capacity(pageSize())
{
    // A page of its own, so locking and unlocking it never touches anybody else's memory.
    void* page = mmap(nullptr, m_capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) {
        m_data = static_cast<char*>(page);
        m_mapped = true;
        madvise(page, m_capacity, MADV_DONTDUMP);
    } else {
        // m_mapped stays false on this path, which tells the destructor to use free() instead of
        // munmap().
        m_data = static_cast<char*>(std::calloc(1, m_capacity));
        if (!m_data)
            throw std::bad_alloc();
    }
    // Locking may be refused (RLIMIT_MEMLOCK); the buffer still works and is still wiped.
    m_locked = mlock(m_data, m_capacity) == 0;
    std::memset(m_data, 0, m_capacity);
}

SecretBuffer::~SecretBuffer()
{
    // Wiped while still locked, so the content cannot be swapped out in between.
    explicit_bzero(m_data, m_capacity);
    if (m_locked)
        munlock(m_data, m_capacity);
    if (m_mapped)
        munmap(m_data, m_capacity);
    else
        std::free(m_data);
}

bool SecretBuffer::append(const char* bytes, std::size_t length)
{
    // Subtracting cannot overflow as m_size + length could. With a 4096-byte page capacity() is
    // 4095, so at m_size 4090 five bytes fit and six are refused.
    if (length > capacity() - m_size)
        return false;
    std::memcpy(m_data + m_size, bytes, length);
    m_size += length;
    m_data[m_size] = '\0';
    return true;
}

void SecretBuffer::removeLastCharacter()
{
    // Erases backwards up to and including the lead byte: "aé" is 61 C3 A9, so A9 goes, then C3,
    // and "a" stays.
    while (m_size > 0) {
        const char removed = m_data[--m_size];
        m_data[m_size] = '\0';
        if (!isContinuationByte(removed))
            break;
    }
}

void SecretBuffer::clear()
{
    explicit_bzero(m_data, m_capacity);
    m_size = 0;
}

void SecretBuffer::takeFrom(SecretBuffer& other)
{
    if (&other == this)
        return;
    clear();
    // Always fits: this buffer was just emptied and both have the same capacity.
    append(other.m_data, other.m_size);
    other.clear();
}

std::size_t SecretBuffer::characterCount() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < m_size; ++i)
        count += isContinuationByte(m_data[i]) ? 0 : 1;
    return count;
}

} // namespace velmora::desktop
