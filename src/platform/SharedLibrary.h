#pragma once

#include <QString>

namespace kestrune {

// A shared library opened at run time by its soname, for code the program needs only now and
// then: until then its libraries are neither mapped nor initialised. Never closed: its code may
// still be in use by other threads when the program ends.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // Why the library or the last symbol could not be had, naming it; empty when all went well.
    const QString& error() const { return m_error; }

    // Sets `function` to the named symbol; false (and error() says which) when it is missing.
    template <typename Function>
    bool resolve(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }

private:
    void* symbol(const char* name);

    QString m_soname;
    void* m_handle = nullptr;
    QString m_error;
};

}  // namespace kestrune
