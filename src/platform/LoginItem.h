#pragma once

namespace velmora {

// Starting the program when the user logs in.
class LoginItem {
public:
    LoginItem() = default;
    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;
    virtual ~LoginItem() = default;

    static constexpr int kEnabled = 1;
    // 0 not registered, 1 enabled, other values mean neither.
    virtual int status() const = 0;
    // Start at login from now on; false when refused.
    virtual bool registerItem() = 0;
    // No longer start at login; false when refused.
    virtual bool unregisterItem() = 0;
};

} // namespace velmora
