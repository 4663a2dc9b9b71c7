#pragma once

#include <new>
#include <string>

#include "particlekit/EmberException.h"
#include "particlekit/Exception.h"

namespace KX2 {

// Writes a failure of the particle kit to the log.
void LogKitFailure(const char* what, const std::string& message);

// The kit reports a damaged effect file or a failing device by throwing
// objects of its own, which no engine caller is ready for: they end here.
// Runs `work`; a kit exception or an allocation failure is logged with
// `what` and gives false.
template <class Work>
bool RunKitGuarded(const char* what, Work&& work) {
    try {
        work();
        return true;
    } catch (const EmberParticles::CEmberException& e) {
        LogKitFailure(what, e.GetMessage());
    } catch (const EmberParticles::EmberGraphics::CEmberGraphicsException& e) {
        LogKitFailure(what, std::string(e.GetMessage()) + " (" + std::to_string(e.GetResult()) + ")");
    } catch (const Engine::CException& e) {
        LogKitFailure(what, e.GetMessage());
    } catch (const std::bad_alloc&) {
        LogKitFailure(what, "out of memory");
    }
    return false;
}

}  // namespace KX2
