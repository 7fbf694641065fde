#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace kestrune {

SharedLibrary::SharedLibrary(const char* soname) : m_soname(QString::fromLatin1(soname)) {
    // Local: the library's symbols must not stand in for another library's of the same name.
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = ::dlerror();
        m_error = QStringLiteral("%1 could not be loaded: %2").arg(m_soname, QString::fromLocal8Bit(reason ? reason : "unknown error"));
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!m_handle) return nullptr;
    ::dlerror();
    void* found = ::dlsym(m_handle, name);
    if (!found) m_error = QStringLiteral("%1 has no %2").arg(m_soname, QString::fromLatin1(name));
    return found;
}

}  // namespace kestrune
