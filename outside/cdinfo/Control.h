// The control's objects and their text exceptions.
#pragma once

#include "CdInfo.h"

#include "InprocServer.h"
#include <string>

namespace cdinfo {

using comserver::g_moduleRefs;

// Sets the thread's error information to text and returns DISP_E_EXCEPTION.
inline HRESULT Throw(const std::string& text) { return comserver::ThrowText(text, IID_ICddbControl); }

std::wstring Wide(const std::string& s);
std::string Narrow(const wchar_t* s);
BSTR NewBstr(const std::string& s);

// An object answering to its own interface id.
template <class I>
class Object : public comserver::Object<I> {
public:
    explicit Object(const IID& iid) : iid_(iid) {}

protected:
    const IID& OwnIid() const override { return iid_; }

private:
    const IID& iid_;
};

// A new control (one reference).
ICddbControl* NewControl();

}  // namespace cdinfo
