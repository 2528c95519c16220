// An old system whose ripping library does not start, for the rip window's tests: the window takes
// Dovrik and the CD engine (registered for the user, as its installer would) for the tracks.
#pragma once

#include "SimDisc.h"
#include "services/Util.h"

namespace riptest {

class DovrikOnly {
public:
    static constexpr const char* kNoRippingLibrary = "ripping.init=fail";

    // Adds the ripping library's start failure to the machine's faults.
    explicit DovrikOnly(SimMachine& sim)
        : savedClass_(WindowsVersionClass), registered_(testsupport::RegisterServerBeside("CdEngine.dll")) {
        WindowsVersionClass = 3;
        sim.faults.push_back(kNoRippingLibrary);
    }
    ~DovrikOnly() { WindowsVersionClass = savedClass_; }
    DovrikOnly(const DovrikOnly&) = delete;
    DovrikOnly& operator=(const DovrikOnly&) = delete;
    bool Registered() const { return registered_; }

private:
    int savedClass_;
    bool registered_;
};

}  // namespace riptest
